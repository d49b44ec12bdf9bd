#include "ombrix_core/panel_events.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "ombrix_base/monotonic_clock.h"

namespace ombrix_core::panel_events {

using namespace std::chrono_literals;

Duration delay(PanelPart part) {
  switch (part) {
    case PanelPart::Status:
      return 250ms;
    case PanelPart::State:
      return 2s;
    case PanelPart::Onboarding:
    case PanelPart::Approvals:
    case PanelPart::NotchStatus:
    case PanelPart::Summary:
    case PanelPart::DictionaryAutoadd:
      return 100ms;
  }
  return 100ms;
}

bool Pending::schedule(PanelPart part, Duration now, Duration delay) {
  std::optional<Duration>& slot = due_[static_cast<size_t>(part)];
  if (slot) return false;
  const std::optional<Duration> before = earliest();
  slot = now + delay;
  return !before || *slot < *before;
}

std::vector<PanelPart> Pending::take_due(Duration now) {
  std::vector<PanelPart> due;
  for (size_t i = 0; i < due_.size(); ++i) {
    if (due_[i] && *due_[i] <= now) {
      due_[i].reset();
      due.push_back(static_cast<PanelPart>(i));
    }
  }
  return due;
}

std::optional<Duration> Pending::earliest() const {
  std::optional<Duration> earliest;
  for (const std::optional<Duration>& due : due_) {
    if (due && (!earliest || *due < *earliest)) earliest = due;
  }
  return earliest;
}

struct Coalescer::Shared {
  explicit Shared(DelayFunction delays) : delays(delays) {}

  const DelayFunction delays;
  // The uptime clock: the refresh schedule never mixes with wall-clock time.
  const std::shared_ptr<const ombrix_base::MonotonicClock> clock = ombrix_base::MonotonicClock::steady();
  std::mutex mutex;
  std::condition_variable wake;
  Pending pending;  // guarded by mutex
};

namespace {

void emit_until_stopped(const std::shared_ptr<Coalescer::Shared>& shared, const Callback& callback) {
  std::unique_lock lock(shared->mutex);
  while (!shared->pending.stop) {
    const std::optional<Duration> earliest = shared->pending.earliest();
    if (!earliest) {
      shared->wake.wait(lock);
      continue;
    }
    const Duration now = shared->clock->now();
    if (*earliest > now) {
      shared->wake.wait_for(lock, *earliest - now);
      continue;
    }
    const std::vector<PanelPart> due = shared->pending.take_due(now);
    if (due.empty()) continue;
    // Without the lock, so the interface side may notify again or take its own locks.
    lock.unlock();
    callback(due);
    lock.lock();
  }
}

}  // namespace

std::expected<Coalescer, std::string> Coalescer::with_delays(Callback callback, DelayFunction delays) {
  auto shared = std::make_shared<Shared>(delays);
  try {
    std::thread thread([shared, callback = std::move(callback)]() mutable {
      emit_until_stopped(shared, callback);
      // The callback and the shared state go with the thread, not with the handle.
      callback = nullptr;
      shared.reset();
    });
    pthread_setname_np(thread.native_handle(), "panel-events");
    thread.detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  return Coalescer(std::move(shared));
}

Coalescer::~Coalescer() {
  if (!shared_) return;  // moved from
  {
    std::lock_guard lock(shared_->mutex);
    shared_->pending.stop = true;
  }
  shared_->wake.notify_one();
}

void Coalescer::notify(PanelPart part) const {
  const Duration now = shared_->clock->now();
  bool earlier = false;
  {
    std::lock_guard lock(shared_->mutex);
    earlier = shared_->pending.schedule(part, now, shared_->delays(part));
  }
  if (earlier) shared_->wake.notify_one();
}

std::atomic<const Coalescer*> GLOBAL{nullptr};

bool install(Callback callback) {
  if (GLOBAL.load(std::memory_order_acquire) != nullptr) return false;
  auto coalescer = Coalescer::with_delays(std::move(callback), delay);
  if (!coalescer) return false;
  // Lives until the process ends: producers hold no reference of their own.
  auto installed = std::make_unique<Coalescer>(std::move(*coalescer));
  const Coalescer* expected = nullptr;
  if (!GLOBAL.compare_exchange_strong(expected, installed.get(), std::memory_order_acq_rel)) return false;
  installed.release();
  return true;
}

void notify_global(PanelPart part) {
  if (const Coalescer* coalescer = GLOBAL.load(std::memory_order_acquire)) coalescer->notify(part);
}

}  // namespace ombrix_core::panel_events
