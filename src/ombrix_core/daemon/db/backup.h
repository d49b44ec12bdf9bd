#pragma once

#include <cstdint>
#include <expected>
#include <ostream>
#include <string_view>

#include "ombrix_memory/backup/coordinator.h"

namespace ombrix_memory {
class DbKey;
}

namespace ombrix_core::daemon::db {
class Db;
}

// Verified snapshots of the live memory, taken while the program runs.
namespace ombrix_core::daemon::db::backup {

// Why a verified backup failed; the caller records the failure by its name.
// After "source_lock" the values are the coordinator's failures, shifted by one.
enum class BackupFailureKind : uint8_t {
  SourceLock,    // the main connection's lock is poisoned
  Directory,     // the coordinator cannot use its folder
  Permission,    // a snapshot file is not private
  Copy,          // the live memory cannot be opened, keyed or read, or the coordinator's copy failed
  Deadline,      // the copy ran out of time
  Verification,  // the copy failed verification
  Publish,       // the verified copy could not be published
};

// "source_lock", "directory", "permission", "copy", "deadline", "verification", "publish".
std::string_view to_string(BackupFailureKind kind);

inline std::ostream& operator<<(std::ostream& out, BackupFailureKind kind) { return out << to_string(kind); }

// Takes one verified snapshot "backup-<now_ms>-<nonce>" of the live memory
// through `coordinator`. The copy reads one consistent state through a
// read-only connection of its own, so the handle's writers go on meanwhile.
// A full wipe and the copy exclude each other (the wipe gate); preparing and
// publishing the snapshot do not wait for a wipe. A failure is reported only
// as its kind: nothing is noted or logged here.
std::expected<ombrix_memory::backup::PublishedSnapshot, BackupFailureKind> create_verified_backup(
    const Db& db, const ombrix_memory::DbKey& key, const ombrix_memory::backup::BackupCoordinator& coordinator,
    int64_t now_ms, std::string_view nonce);

}  // namespace ombrix_core::daemon::db::backup
