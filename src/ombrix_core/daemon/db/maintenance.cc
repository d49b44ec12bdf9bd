#include "ombrix_core/daemon/db/maintenance.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::maintenance {

std::atomic<int64_t>& review_drain_ms(const Db& db) { return db.state().review_drain->finished_at_ms; }

}  // namespace ombrix_core::daemon::db::maintenance
