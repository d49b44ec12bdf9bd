#include "ombrix_core/stoppable_sleep.h"

#include <condition_variable>
#include <mutex>

namespace ombrix_core {

bool sleep_unless_stopped(std::chrono::seconds delay, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any woken;
  std::unique_lock lock(mutex);
  // Nothing but the stop is waited for: the predicate never holds.
  woken.wait_for(lock, stop, delay, [] { return false; });
  return !stop.stop_requested();
}

}  // namespace ombrix_core
