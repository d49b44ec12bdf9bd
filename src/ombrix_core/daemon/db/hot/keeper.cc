#include "ombrix_core/daemon/db/hot/keeper.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"
#include "ombrix_memory/event_log/hot_reads.h"

namespace ombrix_core::daemon::db::hot {

using ombrix_memory::FaultClass;

HotKeeper::HotKeeper(const std::shared_ptr<LockedConnection>& writer,
                     std::shared_ptr<const std::function<int64_t()>> clock,
                     std::shared_ptr<const ombrix_base::MonotonicClock> monotonic,
                     std::shared_ptr<memory_health::MemoryHealth> health)
    : clock_(std::move(clock)),
      health_(std::move(health)),
      shared_(std::make_shared<HotShared>()),
      rebuilder_{writer, clock_, shared_, health_, monotonic},
      task_owner_(writer->lock().get().interrupt_handle(), monotonic) {}

HotStatus HotKeeper::status() {
  HotStatus copy;
  {
    auto status = shared_->status.lock();
    if (status.was_poisoned()) health_->note_fault("hot.status", false, FaultClass::LockPoisoned);
    copy = status.get();
  }
  copy.state = shared_->current_state();
  return copy;
}

void HotKeeper::replace_status(const HotStatus& status) {
  shared_->publish_state(status.state);
  auto guard = shared_->status.lock();
  if (guard.was_poisoned()) health_->note_fault("hot.status", false, FaultClass::LockPoisoned);
  guard.get() = status;
}

void HotKeeper::refresh_counts(const HotCounts& counts) {
  auto guard = shared_->status.lock();
  if (guard.was_poisoned()) health_->note_fault("hot.status", false, FaultClass::LockPoisoned);
  guard.get().bytes = counts.bytes;
  guard.get().events = counts.events;
  guard.get().evicted = counts.evicted;
}

void HotKeeper::failure_path(std::string_view operation, bool failed, FaultClass fault) {
  health_->note_fault(operation, failed, fault);
  shared_->publish_state(HotState::Failed);
  HotStatus current = status();
  current.state = HotState::Failed;
  replace_status(current);
  if (task_owner_.activated()) {
    task_owner_.request_again();
    start_rebuild();
  }
}

std::optional<uint64_t> HotKeeper::generation() {
  if (shared_->current_state() != HotState::Ready) return std::nullopt;
  auto layer = shared_->layer.lock();
  if (layer.was_poisoned()) {
    failure_path("hot.read", false, FaultClass::LockPoisoned);
    return std::nullopt;
  }
  return layer.get().generation();
}

void HotKeeper::change_layer(std::string_view operation,
                             ombrix_base::FunctionRef<void(ombrix_memory::hot::HotLayer&)> change) {
  HotCounts counts;
  {
    auto layer = shared_->layer.lock();
    if (layer.was_poisoned()) {
      failure_path(operation, false, FaultClass::LockPoisoned);
      return;
    }
    change(layer.get());
    counts = hot_counts(layer.get());
  }
  refresh_counts(counts);
}

void HotKeeper::remove_in(int64_t event_id) {
  change_layer("hot.remove", [&](ombrix_memory::hot::HotLayer& layer) { layer.remove(event_id); });
}

void HotKeeper::remove_since_in(int64_t cutoff_ms) {
  change_layer("hot.remove_since", [&](ombrix_memory::hot::HotLayer& layer) { layer.remove_since(cutoff_ms); });
}

void HotKeeper::reconcile_in(ombrix_memory::sqlite::Connection& connection, int64_t event_id) {
  auto event = ombrix_memory::event_log::hot_event_by_id(connection, event_id);
  if (!event) {
    failure_path("hot.reconcile", true, fault_class(event.error()));
    return;
  }
  if (!*event) {
    remove_in(event_id);
    return;
  }
  HotCounts counts;
  {
    auto layer = shared_->layer.lock();
    if (layer.was_poisoned()) {
      failure_path("hot.reconcile", false, FaultClass::LockPoisoned);
      return;
    }
    layer.get().reconcile(std::move(**event), (*clock_)());
    counts = hot_counts(layer.get());
  }
  refresh_counts(counts);
}

void HotKeeper::reconcile_touch_in(ombrix_memory::sqlite::Connection& connection, int64_t event_id,
                                   const ombrix_memory::event_log::RowTimes& times) {
  // A poisoned layer takes the failure path inside change_layer; nothing is left to do then.
  bool held = true;
  change_layer("hot.reconcile", [&](ombrix_memory::hot::HotLayer& layer) {
    held = layer.retime(event_id, times.last_seen_at, times.dwell_ms, (*clock_)());
  });
  if (!held) reconcile_in(connection, event_id);
}

void HotKeeper::start_rebuild() { task_owner_.start(rebuilder_); }

HotKeeper& keeper(const Db& db) { return *db.state().hot; }

}  // namespace ombrix_core::daemon::db::hot
