#include "ombrix_core/local_time.h"

#include <chrono>
#include <ctime>

namespace ombrix_core::local_time {

int32_t os_gmt_offset_secs(int64_t unix_ms) {
  // Whole seconds rounded down, so an instant just before 1970 falls in the second it belongs to.
  const int64_t floored = unix_ms / 1000 - ((unix_ms % 1000 < 0) ? 1 : 0);
  const std::time_t seconds = static_cast<std::time_t>(floored);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return static_cast<int32_t>(local.tm_gmtoff);
}

int64_t wall_clock_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms < 0 ? 0 : ms;
}

}  // namespace ombrix_core::local_time
