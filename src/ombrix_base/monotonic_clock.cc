#include "ombrix_base/monotonic_clock.h"

#include <thread>

namespace ombrix_base {
namespace {

class SteadyClock final : public MonotonicClock {
 public:
  Duration now() const override {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep_for(Duration duration) const override { std::this_thread::sleep_for(duration); }
};

}  // namespace

const std::shared_ptr<const MonotonicClock>& MonotonicClock::steady() {
  static const std::shared_ptr<const MonotonicClock> clock = std::make_shared<const SteadyClock>();
  return clock;
}

}  // namespace ombrix_base
