#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <variant>

#include "ombrix_memory/backup/coordinator.h"
#include "ombrix_memory/maintenance/delete_report.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's side of the data wipes: what they leave behind for writers
// that prepared their rows outside the connection lock.
namespace ombrix_core::daemon::db::wipe {

// Lock-free: read with acquire ordering, generations raised with read-modify-writes.
struct EraseState {
  // Raised once by each committed wipe and once at the start of each purge of
  // automatically captured screen frames. A writer that read it before it
  // prepared its rows writes nothing when it has moved since.
  std::atomic<uint64_t> erase_generation{0};
  // Raised inside each wipe's transaction, just before its COMMIT, for the
  // dictation statistics that compare it inside their own transaction.
  std::atomic<uint64_t> dictation_erase_generation{0};
  // True while the stored screen frames total more than 2,147,483,647 bytes.
  // It starts true so that the first frame store or cap refresh settles it
  // from the real total instead of trusting a guess.
  std::atomic<bool> frame_cap_reached{true};
};

EraseState& erase_state(const Db& db);

// Forgets everything captured from `cutoff_ms` on (unix ms), under
// "maintenance.delete_since" on the main connection, and brings what mirrors
// the memory in line once it committed: the removal generations, the frame
// size flag and the hot layer. Nothing, with the fault noted, when it failed;
// the memory is then as it was. A frame total it cannot read after the commit
// leaves the flag as it was and is noted, and the report is still answered.
std::optional<ombrix_memory::maintenance::DeleteReport> delete_since(const Db& db, int64_t cutoff_ms);

// Forgets the whole memory, under "maintenance.delete_all" on the main
// connection, holding the wipe gate throughout so no backup copies it halfway:
// every table of captured and derived data is emptied in one transaction
// (ombrix_memory::maintenance::delete_all_checked); once it committed the
// removal generations move, the frame size flag is settled, the context rows
// are marked stale and the hot layer is emptied; then the file is compacted
// (vacuum_after_wipe). A compaction that could not run is logged and the wipe
// still succeeds. Nothing, with the fault noted, when the wipe failed; the
// memory is then as it was.
std::optional<ombrix_memory::maintenance::DeleteReport> delete_all(const Db& db);

// Rebuilds the whole file after a full wipe so nothing of the erased pages is
// left in it: VACUUM, then the write-ahead log copied back and truncated. It
// refuses a connection inside a transaction and never interrupts readers; a
// refusal or failure is noted under "maintenance.vacuum_after_wipe" and
// answers false. Holds the main connection throughout.
bool vacuum_after_wipe(const Db& db);

// Empties the extracted state (commitments, open loops, their links and
// signals) under "state.clear"; people, projects and everything captured
// stay. The context rows are marked stale first, whatever happens. True when
// the clear committed.
bool clear_state(const Db& db);

struct DeleteAllOutcome {
  ombrix_memory::maintenance::DeleteReport report;
  uint64_t backups_removed = 0;
};

struct DeleteAllError {
  // The wipe failed: nothing changed and no backup was touched.
  struct Database {};
  // The memory is empty, but backup files remain or the folder could not be read.
  struct Backups {
    ombrix_memory::maintenance::DeleteReport report;
    ombrix_memory::backup::WipeReport wipe;
  };
  std::variant<Database, Backups> failure;
};

// delete_all, then every backup snapshot removed through `coordinator`. The
// memory's wipe is never undone because a backup could not be removed.
std::expected<DeleteAllOutcome, DeleteAllError> delete_all_with_backups(
    const Db& db, const ombrix_memory::backup::BackupCoordinator& coordinator);

}  // namespace ombrix_core::daemon::db::wipe
