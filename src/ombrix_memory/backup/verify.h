#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <variant>

#include "ombrix_memory/backup/error.h"
#include "ombrix_memory/backup/filesystem.h"
#include "ombrix_memory/db_key.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::backup {

// What checking one snapshot showed.
struct SnapshotVerdict {
  // A private, intact copy of the memory under the current key.
  struct Verified {
    std::optional<uint32_t> schema_version;  // none for a database without migration history
    bool operator==(const Verified&) const = default;
  };
  // Not shown sound. An inconclusive failure (a busy file, an I/O error) says
  // nothing about the copy, so nothing may be set aside or removed on its account.
  struct Failed {
    bool inconclusive = false;
    BackupError code = BackupError::Verification;  // Permission for the file checks
    bool operator==(const Failed&) const = default;
  };

  std::variant<Verified, Failed> value;

  const Verified* verified() const { return std::get_if<Verified>(&value); }
  const Failed* failed() const { return std::get_if<Failed>(&value); }
  bool operator==(const SnapshotVerdict&) const = default;
};

// Checks the snapshot at `path`: a regular file with one link and no group or
// other permission (read through `fs.metadata` only), that opens read-only
// under `key`, has a sane page size and count, passes
// "PRAGMA cipher_integrity_check" (every page's authentication; skipped above
// 4 GiB), "PRAGMA quick_check" and "PRAGMA foreign_key_check", and closes
// cleanly. Opens and closes its own connection and takes no lock.
SnapshotVerdict verify_snapshot_classified(BackupFilesystem& fs, const std::filesystem::path& path, const DbKey& key);

enum class CheckOutcome { AllOk, Failed, Inconclusive };

// Runs one integrity statement that takes no parameters and requires every
// row it reports to be exactly "ok"; no row at all fails when `rows_required`.
CheckOutcome require_all_ok(sqlite::Connection& connection, std::string_view sql, bool rows_required);

}  // namespace ombrix_memory::backup
