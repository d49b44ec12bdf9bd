#pragma once

#include <chrono>
#include <memory>

namespace ombrix_base {

// The clock every wait, deadline and measured duration is read from, so that
// tests can set the time instead of waiting for it to pass. Its readings only
// mean something relative to each other.
class MonotonicClock {
 public:
  using Duration = std::chrono::nanoseconds;

  virtual ~MonotonicClock() = default;
  // Time since an unspecified start; never goes backwards.
  virtual Duration now() const = 0;
  // Lets `duration` pass before returning.
  virtual void sleep_for(Duration duration) const = 0;

  // The steady clock of the process, shared by everything that was given no other.
  static const std::shared_ptr<const MonotonicClock>& steady();
};

}  // namespace ombrix_base
