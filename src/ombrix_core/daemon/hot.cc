#include "ombrix_core/daemon/hot.h"

#include <pthread.h>

namespace ombrix_core::daemon::db {
namespace {

using ombrix_memory::sqlite::Connection;
using std::chrono::steady_clock;

uint64_t whole_ms(steady_clock::duration elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// Takes a lock by trying and yielding, so the rebuild never blocks behind a
// writer longer than its budget; gives up on stop or at the deadline.
template <class T>
std::optional<typename Guarded<T>::Guard> try_until(Guarded<T>& guarded, const std::atomic<bool>& stop,
                                                    steady_clock::time_point deadline) {
  for (;;) {
    if (auto guard = guarded.try_lock()) return guard;
    if (stop.load() || steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::yield();
  }
}

// The rebuild publishes its status without ever waiting: when the status lock
// is busy, only the state is published.
void publish_rebuild_status(HotShared& hot, memory_health::MemoryHealth& health, const HotStatus& status) {
  hot.publish_state(status.state);
  auto guard = hot.status.try_lock();
  if (!guard) return;
  if (guard->was_poisoned()) note_hot_rebuild_fault(health, "hot.status", false, "lock_poisoned");
  guard->get() = status;
}

using Flags = HotTaskOwner::Flags;

bool attempt(Flags& flags, const HotRebuilder& rebuilder);

// Attempts until no further one was asked for while it ran.
void body(std::shared_ptr<Flags> flags, HotRebuilder rebuilder, std::shared_ptr<std::atomic<bool>> finished) {
  for (;;) {
    (void)attempt(*flags, rebuilder);
    std::lock_guard running(flags->running_mutex);
    if (flags->stop.load() || !flags->again.exchange(false)) {
      flags->running = false;
      finished->store(true);
      return;
    }
  }
}

}  // namespace

HotState hot_state_from_byte(uint8_t value) { return value <= 3 ? static_cast<HotState>(value) : HotState::Cold; }

HotShared::HotShared() = default;

HotCounts hot_counts(const ombrix_memory::hot::HotLayer& layer) {
  const uint64_t bytes = layer.bytes();
  const uint64_t reserve = layer.reserve();
  const uint64_t total = bytes > UINT64_MAX - reserve ? UINT64_MAX : bytes + reserve;
  const auto& evicted = layer.eviction_summary();
  return {total, layer.size(), evicted ? evicted->count : 0};
}

void note_hot_rebuild_fault(memory_health::MemoryHealth& health, std::string_view operation, bool failed,
                            std::string_view error) {
  health.note_fault(operation, failed, error, memory_health::MemoryHealth::WritesFlag::Untouched);
}

void HotTaskOwner::start(HotRebuilder rebuilder) {
  activated_.store(true);
  std::lock_guard current(current_run_mutex_);
  std::lock_guard running(flags_->running_mutex);
  if (flags_->running) return;
  if (current_run_) {
    if (current_run_->finished->load()) {
      current_run_->thread.join();
    } else {
      current_run_->thread.detach();
    }
    current_run_.reset();
  }
  flags_->stop.store(false);
  flags_->again.store(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  const auto deadline = steady_clock::now() + kAttemptBudget;
  try {
    std::thread thread([flags = flags_, rebuilder, finished] { body(flags, rebuilder, finished); });
    pthread_setname_np(thread.native_handle(), "ombrix-hot-rebu");  // the platform allows 15 characters
    flags_->running = true;
    current_run_ = Run{std::move(thread), std::move(finished), deadline};
  } catch (const std::system_error&) {
    if (auto health = rebuilder.health.lock()) note_hot_rebuild_fault(*health, "hot.rebuild.spawn", true, "thread_spawn");
    if (auto hot = rebuilder.hot.lock()) {
      hot->publish_state(HotState::Failed);
      auto status = hot->status.lock();
      status.get() = HotStatus();
      status.get().state = HotState::Failed;
    }
  }
}

namespace {

bool attempt(Flags& flags, const HotRebuilder& rebuilder) {
  const auto deadline = steady_clock::now() + HotTaskOwner::kAttemptBudget;
  auto connection = rebuilder.connection.lock();
  auto clock = rebuilder.clock.lock();
  auto hot = rebuilder.hot.lock();
  auto health = rebuilder.health.lock();
  if (!connection || !clock || !hot || !health) return false;

  const int64_t started = (*clock)();
  const auto timer = steady_clock::now();
  // Every status of one attempt carries its start; the finished ones also its end, duration and counts.
  auto status_of = [&](HotState state, std::optional<HotCounts> counts) {
    HotStatus status;
    status.started_at_ms = started;
    status.state = state;
    if (state != HotState::Rebuilding) {
      status.finished_at_ms = (*clock)();
      status.rebuild_ms = whole_ms(steady_clock::now() - timer);
    }
    if (counts) {
      status.bytes = counts->bytes;
      status.events = counts->events;
      status.evicted = counts->evicted;
    }
    return status;
  };
  publish_rebuild_status(*hot, *health, status_of(HotState::Rebuilding, std::nullopt));
  auto give_up = [&] {
    publish_rebuild_status(*hot, *health, status_of(HotState::Failed, std::nullopt));
    return false;
  };

  auto held = try_until(*connection, flags.stop, deadline);
  if (!held) return give_up();
  if (held->was_poisoned()) note_hot_rebuild_fault(*health, "hot.rebuild", false, "lock_poisoned");
  Connection& db = held->get();
  db.set_progress_handler(1000, [&flags, deadline] { return flags.stop.load() || steady_clock::now() >= deadline; });
  {
    std::lock_guard lock(flags.interruptible_mutex);
    flags.interruptible = true;
  }
  auto stop_interrupts = [&] {
    std::lock_guard lock(flags.interruptible_mutex);
    db.clear_progress_handler();
    flags.interruptible = false;
  };

  auto layer = try_until(hot->layer, flags.stop, deadline);
  if (!layer) {
    stop_interrupts();
    return give_up();
  }
  const bool layer_was_poisoned = layer->was_poisoned();
  auto rebuilt = layer->get().rebuild_from_warm_in_place(db, (*clock)(), flags.stop, deadline);
  stop_interrupts();
  const bool complete = rebuilt && *rebuilt;
  if (!complete) layer->get().clear();  // a partial layer is never left in place
  const HotCounts counts = hot_counts(layer->get());
  if (complete && layer_was_poisoned) layer->clear_poison();
  layer.reset();

  if (!rebuilt) note_hot_rebuild_fault(*health, "hot.rebuild", true, ombrix_memory::sqlite::fault_class(rebuilt.error()));
  publish_rebuild_status(*hot, *health, status_of(complete ? HotState::Ready : HotState::Failed, counts));
  return complete;
}

}  // namespace

HotTaskOwner::~HotTaskOwner() {
  flags_->stop.store(true);
  {
    std::lock_guard lock(flags_->interruptible_mutex);
    if (flags_->interruptible) interrupt_.interrupt();
  }
  std::optional<Run> run;
  {
    std::lock_guard current(current_run_mutex_);
    run = std::move(current_run_);
  }
  if (!run) return;
  while (!run->finished->load() && steady_clock::now() < run->deadline) std::this_thread::yield();
  if (run->finished->load()) {
    run->thread.join();
  } else {
    run->thread.detach();
  }
}

}  // namespace ombrix_core::daemon::db
