#pragma once

#include <cstddef>
#include <expected>
#include <functional>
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

}  // namespace ombrix_core::memory_startup
