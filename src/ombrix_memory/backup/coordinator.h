#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_memory/backup/entry_name.h"
#include "ombrix_memory/backup/error.h"
#include "ombrix_memory/backup/filesystem.h"
#include "ombrix_memory/backup/record.h"
#include "ombrix_memory/backup/sleeper.h"
#include "ombrix_memory/db_key.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::backup {

// A snapshot whose private temporary file is reserved and keyed, ready for the copy.
struct PreparedSnapshot {
  std::filesystem::path temporary_path;  // ".backup-<ms>-<token>.tmp"
  std::filesystem::path final_path;      // "backup-<ms>-<token>.db", never created: publication picks the generation
  ombrix_base::MonotonicClock::Duration started;  // when the copy budget began
  sqlite::Connection connection;                  // read-write on the temporary file, keyed like the live memory
  int64_t timestamp_ms = 0;
  int64_t wipe_epoch = 0;
};

// A snapshot whose pages are all in its temporary file, connection closed.
struct PendingSnapshot {
  std::filesystem::path temporary_path;
  std::filesystem::path final_path;
  int64_t timestamp_ms = 0;
  int64_t wipe_epoch = 0;
};

struct PublishedSnapshot {
  BackupRecord record;            // with the schema version verification found
  uint64_t generations = 0;       // published snapshots in the folder afterwards
  bool rotation_pending = false;  // snapshots rotation should have removed are still there
};

// What deleting every backup file left behind.
struct WipeReport {
  uint64_t removed = 0;
  uint64_t failed = 0;
  bool folder_unreadable = false;
  bool flush_failed = false;

  bool complete() const { return failed == 0 && !folder_unreadable && !flush_failed; }
};

// What a retention sweep did.
struct PruneReport {
  uint64_t removed = 0;  // entries removed (one already gone counts)
  uint64_t failed = 0;   // removals that failed, plus one for a failed folder flush
  // Young snapshots kept only because they did not verify (or are not yet durable).
  uint64_t unverified_kept = 0;
  uint64_t remaining = 0;  // published and set-aside snapshots left

  bool operator==(const PruneReport&) const = default;
};

// The answers of the search for a pre-upgrade copy to reuse.
struct NoUsableBaseline {};
struct BaselineSetAside {};  // a failed copy was just set aside, or the newest copy already was
using ExistingPreMigration = std::variant<PublishedSnapshot, NoUsableBaseline, BaselineSetAside>;

struct BackupSettings {
  std::chrono::nanoseconds busy_pause{std::chrono::milliseconds(25)};  // between retries on a busy source
  std::chrono::nanoseconds copy_deadline{std::chrono::seconds(120)};   // from the end of preparation
  int pages_per_step = 256;
  uint32_t busy_retries = 20;  // busy pauses one copy may take
};

// Turns the live memory into verified snapshot files in the backups folder
// and keeps that folder. A snapshot is prepared (a private temporary file,
// keyed), copied page by page from a connection to the live memory, and
// published: flushed, verified, renamed to "backup-<ms>-<token>G<generation>.db"
// and its folder flushed; older snapshots are then rotated away. Nothing but a
// verified, durable file ever carries a published name, so a crash or a full
// disk at any step leaves at most a temporary file that the retention sweep
// removes once it expires.
//
// Copies share everything (locks, the set of unsynced publications, the
// retention window, the wipe epoch), so a copy handed to another thread acts
// on the same folder state. The copy itself takes none of the coordinator's
// locks; publication, the pre-upgrade check, the sweep and the wipe are
// serialised by one operation lock.
class BackupCoordinator {
 public:
  // `dir` is the canonical path of an existing private backups folder.
  BackupCoordinator(std::filesystem::path dir, BackupSettings settings, std::shared_ptr<BackupFilesystem> fs,
                    std::shared_ptr<BackupSleeper> sleeper, std::shared_ptr<const ombrix_base::MonotonicClock> clock,
                    int64_t retention_ms);

  const std::filesystem::path& dir() const;
  int64_t retention_ms() const;
  void set_retention_ms(int64_t retention_ms) const;

  // Reserves ".backup-<timestamp>-<token>.tmp" (mode 0600) and opens it keyed
  // with `key`. `token` is one or more ASCII letters and digits.
  std::expected<PreparedSnapshot, BackupError> prepare_snapshot(const DbKey& key, int64_t timestamp_ms,
                                                                std::string_view token) const;
  // Copies the main database of `source`, an open connection to the live
  // memory, into the prepared file within the copy budget, then closes it.
  // The caller keeps the source's writers from changing it mid-copy (one
  // read transaction). On failure the temporary file is removed.
  std::expected<PendingSnapshot, BackupError> copy_prepared_to_closed(sqlite::Connection& source,
                                                                      PreparedSnapshot prepared) const;
  // Flushes, verifies and publishes the copy under the next generation, then
  // rotates older snapshots away when `rotate`. A copy prepared before a wipe
  // is never published.
  std::expected<PublishedSnapshot, BackupError> publish(const DbKey& key, PendingSnapshot pending, bool rotate) const;

  // The copy the desktop takes at start: none when the live memory is already
  // at this program's schema version, a pre-upgrade copy when it is older, a
  // plain snapshot otherwise.
  std::expected<std::optional<PublishedSnapshot>, BackupError> create_startup_snapshot(
      sqlite::Connection& source, const DbKey& key, int64_t now_ms, std::string_view token,
      std::optional<uint32_t> live_schema_version) const;
  // A copy kept as the baseline before migrating to `target`; an existing
  // verified baseline for the same target is reused instead.
  std::expected<PublishedSnapshot, BackupError> create_pre_migration_snapshot(sqlite::Connection& source,
                                                                              const DbKey& key, int64_t now_ms,
                                                                              std::string_view token,
                                                                              uint32_t target) const;
  // Looks for a pre-upgrade copy for `target` to reuse; one that fails
  // verification conclusively is set aside under an "RG" name.
  std::expected<ExistingPreMigration, BackupError> existing_pre_migration(const DbKey& key, uint32_t target,
                                                                          int64_t now_ms) const;
  // Renames a failed pre-upgrade copy (and its journal files) to
  // "backup-<now>-<token>RG<generation>.db", keeping it for recovery.
  std::expected<void, BackupError> set_aside_baseline(const std::filesystem::path& path, const EntryName& name,
                                                      int64_t now_ms) const;

  // Every final entry of the folder, unverified, in listing order.
  std::expected<std::vector<BackupRecord>, BackupError> scan_published() const;
  // The number of final entries; 2 when the folder cannot be listed, so that
  // callers assume rotation is still due.
  uint64_t count_candidate_finals() const;
  // The published snapshots that verify, newest generation first; set-aside
  // and not yet durable ones are left out. Any snapshot that fails fails the listing.
  std::expected<std::vector<BackupRecord>, BackupError> list_verified_snapshots(const DbKey& key) const;
  // Whether more than one of `records` lies outside the protected set.
  bool rotation_pending(std::span<const BackupRecord> records, int64_t reference_ms) const;
  // Flushes the folder again for publications whose flush failed; the paths
  // still not durable.
  std::set<std::filesystem::path> retry_failed_publications() const;
  // Removes every backup entry of the folder (other files stay) and makes any
  // copy prepared earlier unpublishable.
  WipeReport wipe_all() const;

  // The retention sweep: removes what is older than the retention window,
  // and surplus snapshots once one verifies, but never the newest snapshot
  // that verifies, an unexpired pre-upgrade baseline or set-aside copy, nor a
  // young snapshot that cannot be verified.
  std::expected<PruneReport, BackupError> prune_expired(const DbKey& key, int64_t now_ms) const;

 private:
  struct Shared;

  std::expected<PublishedSnapshot, BackupError> publish_guarded(const DbKey& key, const PendingSnapshot& pending,
                                                                bool rotate) const;
  std::expected<ExistingPreMigration, BackupError> existing_pre_migration_in(const DbKey& key, uint32_t target,
                                                                             int64_t now_ms) const;
  std::expected<void, BackupError> set_aside_baseline_in(const std::filesystem::path& path, const EntryName& name,
                                                         int64_t now_ms) const;
  std::expected<PruneReport, BackupError> prune_expired_with_guard(const DbKey& key, int64_t now_ms) const;
  std::expected<PublishedSnapshot, BackupError> snapshot(sqlite::Connection& source, const DbKey& key, int64_t now_ms,
                                                         std::string_view token, bool rotate) const;

  std::shared_ptr<Shared> shared_;
};

}  // namespace ombrix_memory::backup
