#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "ombrix_desktop/bootstrap/step_runner.h"

namespace ombrix_desktop::bootstrap {

using SetupStep = HookedStep;

// Stage 1, in order; the main-thread and screen checks fall between
// "dock hover worker" and "keyboard layout", and between "keyboard layout"
// and "panel placement".
std::span<const SetupStep> stage_one_steps();
// Stage 2, in order; the memory start-up follows the last.
std::span<const SetupStep> stage_two_steps();

struct SetupHooks {
  // By step name, set by each step's owner. A step without one is skipped and
  // its owner is named once, at the end of setup.
  StepHooks<bool /*show_onboarding*/> steps;
  // Onboarding and permissions: whether onboarding is still to be shown.
  std::function<bool()> should_show_onboarding;
  std::function<bool()> on_main_thread;
  // The platform layer's displays; none means no screen.
  std::function<std::size_t()> display_count;
  // Records the memory as "open_failed" and starts the connectors without it.
  std::function<void()> memory_unavailable;
  // Starts the memory start-up thread; the last step of setup.
  std::function<void(bool show_onboarding)> start_memory_startup;
};

// The setup hook: stage 1, then stage 2, on the main thread before the event
// loop turns. Ends after stage 1, without the memory, off the main thread or
// without a screen.
void setup(const SetupHooks& hooks, int pid);

}  // namespace ombrix_desktop::bootstrap
