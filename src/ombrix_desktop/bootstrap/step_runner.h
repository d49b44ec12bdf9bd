#pragma once

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_core/log.h"

namespace ombrix_desktop::bootstrap {

// One start-up step that another subsystem carries out.
struct HookedStep {
  std::string_view name;
  std::string_view owner;
};

// Start-up steps by name, each set by its owner.
template <class... Args>
using StepHooks = std::map<std::string, std::function<void(Args...)>, std::less<>>;

// Runs hooked steps in order. A step whose owner has not set it is skipped:
// when the runner ends, each such owner is named once with its skipped steps,
// so no line ever claims a service that did not start.
template <class... Args>
class StepRunner {
 public:
  explicit StepRunner(const StepHooks<Args...>& hooks) : hooks_(hooks) {}
  StepRunner(const StepRunner&) = delete;
  StepRunner& operator=(const StepRunner&) = delete;
  ~StepRunner() {
    for (const auto& [owner, steps] : skipped_) {
      ombrix_core::log::line(fmt::format("[startup] not built yet: {} ({})", owner, fmt::join(steps, ", ")));
    }
  }

  void run(std::span<const HookedStep> steps, Args... args) {
    for (const HookedStep& step : steps) {
      const auto hook = hooks_.find(step.name);
      if (hook != hooks_.end() && hook->second) {
        hook->second(args...);
      } else {
        skip(step);
      }
    }
  }
  void skip(const HookedStep& step) { skipped_[step.owner].push_back(step.name); }

 private:
  const StepHooks<Args...>& hooks_;
  std::map<std::string_view, std::vector<std::string_view>> skipped_;
};

}  // namespace ombrix_desktop::bootstrap
