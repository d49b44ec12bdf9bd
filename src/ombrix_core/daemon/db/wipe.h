#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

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

}  // namespace ombrix_core::daemon::db::wipe
