#pragma once

#include <string_view>
#include <utility>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/daemon/fusion_rows_cache.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db {

// A locked connection with its write tracking, for operations that run their
// own statements (Db::lock_or_note).
class TrackedGuard {
 public:
  TrackedGuard(LockedConnection::Guard guard, std::string_view operation, FusionRowsCache* cache,
               const ombrix_base::MonotonicClock& clock)
      : guard_(std::move(guard)), tracking_(operation, guard_, cache, clock) {}
  ombrix_memory::sqlite::Connection& connection() { return guard_.get(); }

 private:
  LockedConnection::Guard guard_;
  FusionConnGuard tracking_;  // released first, while the lock is still held
};

}  // namespace ombrix_core::daemon::db
