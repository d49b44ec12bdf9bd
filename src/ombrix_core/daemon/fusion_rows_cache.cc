#include "ombrix_core/daemon/fusion_rows_cache.h"

#include <string>

#include "ombrix_core/log.h"

namespace ombrix_core::daemon::db {
namespace {

using ombrix_memory::sqlite::Connection;

bool changes_snapshot(Connection::RowChange change, std::string_view table) {
  static constexpr std::string_view kWatched[] = {"people",      "projects",        "open_loops",      "commitments",
                                                  "mail_triage", "state_disputes", "state_provenance"};
  for (std::string_view watched : kWatched) {
    if (table == watched) return true;
  }
  // Deleted events take their evidence with them; new ones change nothing the snapshot shows.
  return table == "event_log" && change == Connection::RowChange::Delete;
}

}  // namespace

FusionRowsCache::FusionRowsCache(const std::shared_ptr<LockedConnection>& main) : watched_(main.get()) {
  auto guard = main->lock();
  guard.get().set_update_hook(
      [dirty = dirty_](Connection::RowChange change, std::string_view database, std::string_view table) {
        if (database == "main" && changes_snapshot(change, table)) dirty->store(true);
      });
}

void FusionRowsCache::publish(Connection& connection) {
  // Inside a transaction the change may still roll back; it is counted at the first release after it ends.
  if (connection.is_autocommit() && dirty_->exchange(false)) generation_.fetch_add(1);
}

bool is_slow_hold(std::chrono::nanoseconds held) { return held >= std::chrono::milliseconds(150); }

FusionConnGuard::FusionConnGuard(std::string_view operation, LockedConnection::Guard& guard, FusionRowsCache* cache,
                                 const ombrix_base::MonotonicClock& clock)
    : operation_(operation), guard_(guard), cache_(cache), clock_(clock),
      start_(cache == nullptr ? std::chrono::nanoseconds::zero() : clock.now()) {}

FusionConnGuard::~FusionConnGuard() {
  if (cache_ == nullptr) return;
  const auto held = std::max(clock_.now() - start_, std::chrono::nanoseconds::zero());
  if (is_slow_hold(held)) {
    log::line("[memory] slow_hold op=" + std::string(operation_) + " held_ms=" +
              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(held).count()));
  }
  cache_->publish(guard_.get());
}

}  // namespace ombrix_core::daemon::db
