#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "ombrix_base/monotonic_clock.h"

namespace ombrix_base::testing {

// A monotonic clock that moves only when told: by `advance`, or by exactly the
// time a sleeper asks for, which passes at once. Safe to share between threads.
class ManualClock final : public MonotonicClock {
 public:
  Duration now() const override { return Duration(now_.load()); }
  void sleep_for(Duration duration) const override {
    advance(duration);
    std::this_thread::yield();  // a sleeper lets the others run, as a real one would
  }
  void advance(Duration duration) const { now_.fetch_add(duration.count()); }

 private:
  mutable std::atomic<Duration::rep> now_{0};
};

}  // namespace ombrix_base::testing
