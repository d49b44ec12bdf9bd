#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/daemon/db/hot/shared.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_core/memory_health.h"

namespace ombrix_core::daemon::db::hot {

// What the rebuild thread reaches the handle's parts through; weak, so that
// dropping every clone of the handle ends its work.
struct HotRebuilder {
  std::weak_ptr<LockedConnection> connection;
  std::weak_ptr<const std::function<int64_t()>> clock;
  std::weak_ptr<HotShared> hot;
  std::weak_ptr<memory_health::MemoryHealth> health;
  std::shared_ptr<const ombrix_base::MonotonicClock> monotonic;
};

// Owns the background rebuild of the hot layer: at most one thread per
// handle, one more attempt however many requests arrive while it runs, and a
// bounded wait for it when the last handle goes away. An attempt never waits
// in a lock's queue: it tries, pausing on the monotonic clock between tries,
// until its budget is spent.
class HotTaskOwner {
 public:
  static constexpr std::chrono::seconds kAttemptBudget{10};

  HotTaskOwner(ombrix_memory::sqlite::Connection::InterruptHandle interrupt,
               std::shared_ptr<const ombrix_base::MonotonicClock> monotonic)
      : interrupt_(interrupt), monotonic_(std::move(monotonic)) {}
  HotTaskOwner(const HotTaskOwner&) = delete;
  HotTaskOwner& operator=(const HotTaskOwner&) = delete;
  ~HotTaskOwner();

  // Starts the thread unless one is running; a running one is asked for one more attempt instead.
  void start(HotRebuilder rebuilder);
  bool activated() const { return activated_.load(); }
  void request_again() { flags_->again.store(true); }

  // What the owner and its thread share; the thread may outlive a detaching owner.
  struct Flags {
    std::atomic<bool> stop{false};
    std::atomic<bool> again{false};
    std::mutex interruptible_mutex;  // makes "still holding the connection" and "interrupt it" exclusive
    bool interruptible = false;
    std::mutex running_mutex;
    bool running = false;
  };

 private:
  struct Run {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
    std::chrono::nanoseconds deadline;  // on the monotonic clock
  };

  ombrix_memory::sqlite::Connection::InterruptHandle interrupt_;
  std::shared_ptr<const ombrix_base::MonotonicClock> monotonic_;
  std::shared_ptr<Flags> flags_ = std::make_shared<Flags>();
  std::atomic<bool> activated_{false};
  std::mutex current_run_mutex_;
  std::optional<Run> current_run_;
};

}  // namespace ombrix_core::daemon::db::hot
