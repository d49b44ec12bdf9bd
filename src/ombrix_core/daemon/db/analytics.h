#pragma once

#include <optional>

#include "ombrix_core/analytics.h"
#include "ombrix_core/daemon/once_slot.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's side of product analytics.
namespace ombrix_core::daemon::db::analytics {

struct AnalyticsSlot {
  OnceSlot<ombrix_core::analytics::AnalyticsHandle> handle;
};

// The desktop's analytics handle, once it was handed over after start-up.
std::optional<ombrix_core::analytics::AnalyticsHandle> analytics_handle(const Db& db);
// Takes the first handle offered; false, keeping that one, for any later offer.
bool set_analytics_handle(const Db& db, ombrix_core::analytics::AnalyticsHandle handle);

}  // namespace ombrix_core::daemon::db::analytics
