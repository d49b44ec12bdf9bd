#include "ombrix_core/daemon/db/capture/status.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"
#include "ombrix_core/local_time.h"

namespace ombrix_core::daemon::db::capture {

Guarded<std::optional<CaptureStatus>>& capture_status_cell(const Db& db) { return db.state().capture->status; }

void set_capture_paused_url(const Db& db, bool paused_url) {
  auto cell = capture_status_cell(db).lock();
  if (cell.was_poisoned()) return;
  // The status reader compares it with its own wall clock, so the handle's clock would not do.
  const auto now = static_cast<uint64_t>(local_time::wall_clock_ms());
  cell.get() = CaptureStatus{.reported_at_ms = now, .paused_url = paused_url};
}

std::optional<CaptureStatus> capture_status(const Db& db) {
  auto cell = capture_status_cell(db).lock();
  if (cell.was_poisoned()) return std::nullopt;
  return cell.get();
}

}  // namespace ombrix_core::daemon::db::capture
