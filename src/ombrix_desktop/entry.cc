#include "ombrix_desktop/entry.h"

#include <charconv>
#include <cstdint>
#include <string>

namespace ombrix_desktop::entry {

bool is_screen_permission_probe(int argc, const char* const* argv) {
  return argc > 1 && std::string_view(argv[1]) == kScreenPermissionProbe;
}

std::optional<pid_t> restart_parent_pid(std::optional<std::string_view> value) {
  if (!value || value->empty()) return std::nullopt;
  std::string_view digits = *value;
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  int32_t pid = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid < 1) return std::nullopt;
  return static_cast<pid_t>(pid);
}

ParentWait wait_for_restarting_parent(pid_t restarting_parent, ombrix_base::FunctionRef<pid_t()> parent_pid,
                                      const ombrix_base::MonotonicClock& clock, std::chrono::nanoseconds bound) {
  if (parent_pid() != restarting_parent) return ParentWait::NotOurParent;
  const auto deadline = clock.now() + bound;
  while (parent_pid() == restarting_parent) {
    if (clock.now() >= deadline) return ParentWait::TimedOut;
    clock.sleep_for(kParentPollInterval);
  }
  return ParentWait::ParentExited;
}

}  // namespace ombrix_desktop::entry
