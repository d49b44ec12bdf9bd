#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>

#include "ombrix_base/function_ref.h"
#include "ombrix_base/monotonic_clock.h"

// What the desktop process decides before any window, plugin or thread exists.
namespace ombrix_desktop::entry {

// The first argument that makes the process only answer whether it may record
// the screen: status 0 when it may, 1 when not, and nothing else runs.
inline constexpr std::string_view kScreenPermissionProbe = "--ombrix-screen-permission-probe";

// Byte for byte, at position 1 only.
bool is_screen_permission_probe(int argc, const char* const* argv);

// The instance a restarted copy waits for, from `OMBRIX_RESTART_PARENT_PID`:
// a signed 32-bit decimal (an optional sign, no spaces) of at least 1.
// Anything else is ignored.
std::optional<pid_t> restart_parent_pid(std::optional<std::string_view> value);

inline constexpr std::chrono::milliseconds kParentPollInterval{10};
// A predecessor that hangs at exit must not keep its successor from ever starting.
inline constexpr std::chrono::seconds kParentWaitBound{30};

enum class ParentWait { NotOurParent, ParentExited, TimedOut };

// While our parent is still `restarting_parent`, polls every 10 ms: the wait
// ends when we have been re-parented, or after `bound`.
ParentWait wait_for_restarting_parent(pid_t restarting_parent, ombrix_base::FunctionRef<pid_t()> parent_pid,
                                      const ombrix_base::MonotonicClock& clock,
                                      std::chrono::nanoseconds bound = kParentWaitBound);

}  // namespace ombrix_desktop::entry
