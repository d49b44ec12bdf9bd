#include "ombrix_core/daemon/db/capture/status.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::capture {

Guarded<std::optional<CaptureStatus>>& capture_status_cell(const Db& db) { return db.state().capture->status; }

}  // namespace ombrix_core::daemon::db::capture
