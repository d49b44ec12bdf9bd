#pragma once

#include <pthread.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "ombrix_core/memory_startup/memory_db.h"

namespace ombrix_core::memory_startup {

// The start-up thread's stack: set explicitly, since a thread's default on
// Linux is 8 MiB.
inline constexpr size_t kStartupThreadStack = 2 * 1024 * 1024;

// Posts `task` to the main thread's event loop; why it could not, otherwise.
using PostToMain = std::function<std::expected<void, std::string>(std::function<void()> task)>;
// Runs on the main thread with the outcome: the completion of the start-up,
// which also holds what set-up captured for it (the application handle, the
// capture exclusion policy and the user configuration).
using CompleteOnMain = std::function<void(MemoryStartupOutcome outcome)>;

// The start-up thread's body: memory_db, then the hand-over of its outcome to
// the main thread. An exception out of the start-up becomes OpenFailed. When
// the hand-over cannot be posted, OpenFailed is recorded here and logged.
void run_memory_startup(const StartupContext& context, const PostToMain& post, CompleteOnMain complete);

// Starts run_memory_startup on a detached, unnamed thread with a 2 MiB stack;
// fails only when the thread cannot be created.
std::expected<void, std::string> spawn_memory_startup(StartupContext context, PostToMain post,
                                                      CompleteOnMain complete);

// The same thread, kept by its owner rather than detached, so that a process
// asked to exit while the store is being prepared waits for it to be closed.
class StartupThread {
 public:
  // Starts run_memory_startup with a 2 MiB stack; fails only when the thread cannot be created.
  static std::expected<std::unique_ptr<StartupThread>, std::string> start(StartupContext context, PostToMain post,
                                                                         CompleteOnMain complete);
  StartupThread(const StartupThread&) = delete;
  StartupThread& operator=(const StartupThread&) = delete;
  // Lets a thread that was not waited for run on alone.
  ~StartupThread();

  // Waits at most `bound` for the start-up to end; true when it has.
  bool wait(std::chrono::milliseconds bound);

 private:
  explicit StartupThread(pthread_t thread) : thread_(thread) {}
  pthread_t thread_;
  bool joined_ = false;
};

}  // namespace ombrix_core::memory_startup
