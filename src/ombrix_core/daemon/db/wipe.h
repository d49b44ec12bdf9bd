#pragma once

#include <atomic>
#include <cstdint>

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

}  // namespace ombrix_core::daemon::db::wipe
