#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "ombrix_core/memory_startup/memory_db.h"
#include "ombrix_desktop/bootstrap/complete_memory_startup.h"
#include "ombrix_desktop/bootstrap/run_events.h"
#include "ombrix_desktop/bootstrap/setup.h"
#include "ombrix_desktop/commands/meeting_commands.h"

namespace ombrix_desktop::bootstrap {

// Everything the desktop reaches in other subsystems, set by their owners.
struct DesktopHooks {
  // The application-data folder (the platform layer's path resolver).
  std::function<std::expected<std::filesystem::path, std::string>()> app_data_dir;
  StepHooks<bool /*show_onboarding*/> setup_steps;
  std::function<bool()> should_show_onboarding;
  std::function<std::size_t()> display_count;
  RunEventHooks run_events;
  MemoryStartupHooks memory;
  // What the memory start-up thread opens the memory with (memory store core).
  std::function<ombrix_core::memory_startup::StartupContext(bool show_onboarding)> memory_startup;
  commands::MeetingHooks meeting;
};

// Assembles the headless shell and runs its event loop on the calling (main)
// thread until an exit request goes through; answers the exit status. A later
// start of the same user's desktop hands its launch to the running one and
// answers 0 without opening the memory.
int run(DesktopHooks hooks);

}  // namespace ombrix_desktop::bootstrap
