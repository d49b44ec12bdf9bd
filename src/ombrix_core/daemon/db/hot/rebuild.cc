#include "ombrix_core/daemon/db/hot/rebuild.h"

#include <pthread.h>

#include "ombrix_base/sync_point.h"

namespace ombrix_core::daemon::db::hot {
namespace {

using ombrix_base::MonotonicClock;
using ombrix_memory::FaultClass;
using ombrix_memory::sqlite::Connection;
using std::chrono::nanoseconds;
using Flags = HotTaskOwner::Flags;

// How long an attempt waits before it tries a busy lock again.
constexpr auto kRetryPause = std::chrono::milliseconds(1);

uint64_t whole_ms(nanoseconds elapsed) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// Takes a lock without ever joining its queue, so the rebuild never blocks
// behind a writer longer than its budget; gives up on stop or at the deadline.
template <class T>
std::optional<typename Guarded<T>::Guard> try_until(Guarded<T>& guarded, const std::atomic<bool>& stop,
                                                    nanoseconds deadline, const MonotonicClock& clock) {
  for (;;) {
    if (auto guard = guarded.try_lock()) return guard;
    if (stop.load() || clock.now() >= deadline) return std::nullopt;
    clock.sleep_for(kRetryPause);
  }
}

// The rebuild publishes its status without ever waiting: when the status lock
// is busy, only the state is published.
void publish_rebuild_status(HotShared& hot, memory_health::MemoryHealth& health, const HotStatus& status) {
  hot.publish_state(status.state);
  auto guard = hot.status.try_lock();
  if (!guard) return;
  if (guard->was_poisoned()) health.note_fault("hot.status", false, FaultClass::LockPoisoned);
  guard->get() = status;
}

// Stops interrupts of the held connection however the attempt leaves it.
class InterruptibleWhileHeld {
 public:
  InterruptibleWhileHeld(Connection& connection, Flags& flags, const MonotonicClock& clock, nanoseconds deadline)
      : connection_(connection), flags_(flags) {
    connection.set_progress_handler(1000, [&flags, &clock, deadline] { return flags.stop.load() || clock.now() >= deadline; });
    std::lock_guard lock(flags.interruptible_mutex);
    flags.interruptible = true;
  }
  InterruptibleWhileHeld(const InterruptibleWhileHeld&) = delete;
  InterruptibleWhileHeld& operator=(const InterruptibleWhileHeld&) = delete;
  ~InterruptibleWhileHeld() {
    std::lock_guard lock(flags_.interruptible_mutex);
    connection_.clear_progress_handler();
    flags_.interruptible = false;
  }

 private:
  Connection& connection_;
  Flags& flags_;
};

bool attempt(Flags& flags, const HotRebuilder& rebuilder) {
  const MonotonicClock& monotonic = *rebuilder.monotonic;
  const nanoseconds deadline = monotonic.now() + HotTaskOwner::kAttemptBudget;
  auto connection = rebuilder.connection.lock();
  auto clock = rebuilder.clock.lock();
  auto hot = rebuilder.hot.lock();
  auto health = rebuilder.health.lock();
  if (!connection || !clock || !hot || !health) return false;
  OMBRIX_SYNC_POINT("hot.rebuild:attempt");

  const int64_t started = (*clock)();
  const nanoseconds timer = monotonic.now();
  // Every status of one attempt carries its start; the finished ones also its end, duration and counts.
  auto status_of = [&](HotState state, std::optional<HotCounts> counts) {
    HotStatus status;
    status.started_at_ms = started;
    status.state = state;
    if (state != HotState::Rebuilding) {
      status.finished_at_ms = (*clock)();
      status.rebuild_ms = whole_ms(monotonic.now() - timer);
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

  auto held = try_until(*connection, flags.stop, deadline, monotonic);
  if (!held) return give_up();
  if (held->was_poisoned()) health->note_fault("hot.rebuild", false, FaultClass::LockPoisoned);
  OMBRIX_SYNC_POINT("hot.rebuild:holding_connection");
  Connection& db = held->get();
  std::optional<InterruptibleWhileHeld> interruptible(std::in_place, db, flags, monotonic, deadline);

  auto layer = try_until(hot->layer, flags.stop, deadline, monotonic);
  if (!layer) {
    interruptible.reset();
    return give_up();
  }
  const bool layer_was_poisoned = layer->was_poisoned();
  auto rebuilt = layer->get().rebuild_from_warm_in_place(
      db, (*clock)(), [&] { return flags.stop.load() || monotonic.now() >= deadline; });
  interruptible.reset();
  const bool complete = rebuilt && rebuilt->complete;
  if (!complete) layer->get().clear();  // a partial layer is never left in place
  const HotCounts counts = hot_counts(layer->get());
  if (complete && layer_was_poisoned) layer->clear_poison();
  layer.reset();

  if (!rebuilt) {
    health->note_fault("hot.rebuild", true, fault_class(rebuilt.error()));
  } else if (rebuilt->first_undecodable) {
    // The rows were left out and the rest is served; one note says that some could not be read.
    health->note_fault("hot.rebuild.row", true, fault_class(*rebuilt->first_undecodable));
  }
  publish_rebuild_status(*hot, *health, status_of(complete ? HotState::Ready : HotState::Failed, counts));
  return complete;
}

// An attempt that threw: nothing it did can be trusted, and the thread ends.
// A layer it held is poisoned by the unwinding, so readers take the failure
// path, which asks for the next rebuild.
void after_escaped_exception(const HotRebuilder& rebuilder) {
  auto hot = rebuilder.hot.lock();
  auto health = rebuilder.health.lock();
  if (!hot || !health) return;
  health->note_fault("hot.rebuild", true, FaultClass::Error);
  HotStatus failed;
  failed.state = HotState::Failed;
  publish_rebuild_status(*hot, *health, failed);
}

// Attempts until no further one was asked for while it ran.
void body(std::shared_ptr<Flags> flags, HotRebuilder rebuilder, std::shared_ptr<std::atomic<bool>> finished) {
  for (;;) {
    bool escaped = false;
    try {
      (void)attempt(*flags, rebuilder);
    } catch (...) {
      // An exception leaving a thread ends the process; this one is the layer's alone.
      after_escaped_exception(rebuilder);
      escaped = true;
    }
    OMBRIX_SYNC_POINT("hot.rebuild:attempt_done");
    {
      std::lock_guard running(flags->running_mutex);
      if (!escaped && !flags->stop.load() && flags->again.exchange(false)) continue;
      flags->running = false;
    }
    OMBRIX_SYNC_POINT("hot.rebuild:thread_done");
    finished->store(true);
    return;
  }
}

}  // namespace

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
  const nanoseconds deadline = monotonic_->now() + kAttemptBudget;
  try {
    std::thread thread([flags = flags_, rebuilder, finished] { body(flags, rebuilder, finished); });
    pthread_setname_np(thread.native_handle(), "ombrix-hot-rebu");  // the platform allows 15 characters
    flags_->running = true;
    current_run_ = Run{std::move(thread), std::move(finished), deadline};
  } catch (const std::system_error&) {
    if (auto health = rebuilder.health.lock()) health->note_fault("hot.rebuild.spawn", true, FaultClass::ThreadSpawn);
    if (auto hot = rebuilder.hot.lock()) {
      hot->publish_state(HotState::Failed);
      auto status = hot->status.lock();
      status.get() = HotStatus();
      status.get().state = HotState::Failed;
    }
  }
}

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
  while (!run->finished->load() && monotonic_->now() < run->deadline) monotonic_->sleep_for(kRetryPause);
  if (run->finished->load()) {
    run->thread.join();
  } else {
    run->thread.detach();
  }
}

}  // namespace ombrix_core::daemon::db::hot
