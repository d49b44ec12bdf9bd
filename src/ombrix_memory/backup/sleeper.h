#pragma once

#include <chrono>

namespace ombrix_memory::backup {

// How the backup code pauses while the live database is busy, so that tests
// can count the pauses instead of waiting them out.
class BackupSleeper {
 public:
  virtual ~BackupSleeper() = default;
  virtual void sleep(std::chrono::nanoseconds duration) = 0;
};

// Blocks the calling thread for the whole duration; a wait interrupted by a
// signal goes on with the time left.
class ThreadSleeper final : public BackupSleeper {
 public:
  void sleep(std::chrono::nanoseconds duration) override;
};

}  // namespace ombrix_memory::backup
