#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ombrix_platform::shell {

// The exit code of the shell's own restart request.
inline constexpr int32_t kRestartExitCode = std::numeric_limits<int32_t>::max();

// What the event loop reports to the run-event callback, on the main thread.
struct RunEvent {
  enum class Kind {
    kReady,          // the loop runs and setup has finished
    kExitRequested,  // an exit was asked for; the callback may hold it back
    kExit,           // the loop is ending
    kOpened,         // the application was asked to open links
    kReopen,         // the application was activated again
  };

  Kind kind;
  // kExitRequested: the code asked for; none for a request from outside (a
  // signal), which ends with status 0 when it goes through.
  std::optional<int32_t> code;
  // kOpened: the links.
  std::vector<std::string> urls;

  // kExitRequested only: the loop keeps running.
  void prevent_exit() { exit_prevented = true; }
  bool exit_prevented = false;
};

}  // namespace ombrix_platform::shell
