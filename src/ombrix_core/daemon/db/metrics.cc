#include "ombrix_core/daemon/db/metrics.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::metrics {

Guarded<ombrix_core::metrics::HarnessCounters>& harness_record(const Db& db) { return db.state().harness->counters; }

}  // namespace ombrix_core::daemon::db::metrics
