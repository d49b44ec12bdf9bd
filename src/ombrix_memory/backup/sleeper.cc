#include "ombrix_memory/backup/sleeper.h"

#include <errno.h>
#include <time.h>

namespace ombrix_memory::backup {

void ThreadSleeper::sleep(std::chrono::nanoseconds duration) {
  if (duration <= std::chrono::nanoseconds::zero()) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
  timespec left{static_cast<time_t>(seconds.count()), static_cast<long>((duration - seconds).count())};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace ombrix_memory::backup
