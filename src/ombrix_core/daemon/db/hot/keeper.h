#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ombrix_base/function_ref.h"
#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/daemon/db/hot/rebuild.h"
#include "ombrix_core/daemon/db/hot/shared.h"
#include "ombrix_core/daemon/db/hot/status.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_core/memory_health.h"
#include "ombrix_memory/event_log/write.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db {
class Db;
}

namespace ombrix_core::daemon::db::hot {

// Keeps a handle's hot layer of recent events usable: its status and state,
// the generation readers compare, the upkeep every event write performs and
// the background rebuild. Shared by every copy of the handle. Readers read the
// layer only when the state is Ready and compare the generation before they
// merge what they read; writers keep it in step with every event they write or
// remove, while they still hold the main connection, and a write never fails
// because of it.
class HotKeeper {
 public:
  HotKeeper(const std::shared_ptr<LockedConnection>& writer, std::shared_ptr<const std::function<int64_t()>> clock,
            std::shared_ptr<const ombrix_base::MonotonicClock> monotonic,
            std::shared_ptr<memory_health::MemoryHealth> health);
  HotKeeper(const HotKeeper&) = delete;
  HotKeeper& operator=(const HotKeeper&) = delete;

  // The status, with the live state.
  HotStatus status();
  void replace_status(const HotStatus& status);
  void refresh_counts(const HotCounts& counts);
  // The layer's generation while it is Ready; none otherwise.
  std::optional<uint64_t> generation();
  // After a write removed `event_id` (or made it ineligible), on the main connection the caller still holds.
  void remove_in(int64_t event_id);
  // After a deletion of every event from `cutoff_ms` on committed, on the main connection the caller still holds.
  void remove_since_in(int64_t cutoff_ms);
  // After a write of `event_id` through `connection`, which the caller still holds.
  void reconcile_in(ombrix_memory::sqlite::Connection& connection, int64_t event_id);
  // After a touch of `event_id` through `connection`, which the caller still
  // holds, left `times` on the row: the same layer as reconcile_in would leave,
  // without reading the row again when the layer holds it.
  void reconcile_touch_in(ombrix_memory::sqlite::Connection& connection, int64_t event_id,
                          const ombrix_memory::event_log::RowTimes& times);
  // Starts the rebuild thread unless one runs; a running one is asked for one more attempt.
  void start_rebuild();

  Guarded<ombrix_memory::hot::HotLayer>& layer() { return shared_->layer; }

  // Notes the fault, marks the layer untrustworthy and asks for a rebuild once
  // rebuilds were activated: for writers whose own read of an event failed.
  void failure_path(std::string_view operation, bool failed, ombrix_memory::FaultClass fault);
  // Applies `change` to the layer under its lock and publishes the counts it
  // leaves; a poisoned lock takes the failure path under `operation` instead.
  void change_layer(std::string_view operation, ombrix_base::FunctionRef<void(ombrix_memory::hot::HotLayer&)> change);

 private:

  std::shared_ptr<const std::function<int64_t()>> clock_;
  std::shared_ptr<memory_health::MemoryHealth> health_;
  std::shared_ptr<HotShared> shared_;
  HotRebuilder rebuilder_;
  // Last, so it stops and awaits the rebuild before the rest goes.
  HotTaskOwner task_owner_;
};

// The hot layer keeper of `db`, shared by all its copies.
HotKeeper& keeper(const Db& db);

}  // namespace ombrix_core::daemon::db::hot
