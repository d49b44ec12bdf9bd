#include "ombrix_core/daemon/db/analytics.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::analytics {

std::optional<ombrix_core::analytics::AnalyticsHandle> analytics_handle(const Db& db) {
  return db.state().analytics->handle.get();
}

bool set_analytics_handle(const Db& db, ombrix_core::analytics::AnalyticsHandle handle) {
  return db.state().analytics->handle.set(std::move(handle));
}

}  // namespace ombrix_core::daemon::db::analytics
