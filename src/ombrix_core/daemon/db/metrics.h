#pragma once

#include "ombrix_core/daemon/guarded.h"
#include "ombrix_core/metrics/harness_counters.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's side of the local metrics.
namespace ombrix_core::daemon::db::metrics {

struct HarnessRecord {
  Guarded<ombrix_core::metrics::HarnessCounters> counters;
};

// What the context harness of this process last measured.
Guarded<ombrix_core::metrics::HarnessCounters>& harness_record(const Db& db);

}  // namespace ombrix_core::daemon::db::metrics
