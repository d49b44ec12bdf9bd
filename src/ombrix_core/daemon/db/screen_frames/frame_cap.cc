#include "ombrix_core/daemon/db/screen_frames/frame_cap.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_memory/screen_frames/store.h"

namespace ombrix_core::daemon::db::screen_frames {

void refresh_frame_cap_in(const Db& db, ombrix_memory::sqlite::Connection& connection, std::string_view operation) {
  std::atomic<bool>& reached = wipe::erase_state(db).frame_cap_reached;
  if (!reached.load(std::memory_order_acquire)) return;
  auto stats = ombrix_memory::screen_frames::stats(connection);
  if (!stats) {
    // The deletion stands; only the mark stays as it was until the next refresh.
    db.note_fault(operation, true, fault_class(stats.error()));
    return;
  }
  reached.store(stats->total_bytes > kFrameCapBytes, std::memory_order_release);
}

}  // namespace ombrix_core::daemon::db::screen_frames
