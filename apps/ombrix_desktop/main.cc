// ombrix-desktop-quiln: the desktop application, headless on Linux.

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/log.h"
#include "ombrix_desktop/bootstrap/desktop_memory.h"
#include "ombrix_desktop/bootstrap/run.h"
#include "ombrix_desktop/entry.h"
#include "ombrix_platform/app_paths.h"

namespace {

namespace app_paths = ombrix_platform::app_paths;
using ombrix_desktop::bootstrap::DatabaseStartupFailure;
using ombrix_desktop::bootstrap::DesktopHooks;
using ombrix_desktop::bootstrap::DesktopMemory;

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

DesktopHooks desktop_hooks(const std::shared_ptr<const app_paths::PathResolver>& paths, DesktopMemory& memory) {
  DesktopHooks hooks;
  hooks.app_data_dir = [paths] { return paths->app_data_dir(); };
  // The headless stand-in for the screen: one virtual display.
  hooks.display_count = [] { return std::size_t{1}; };
  hooks.memory_startup = [&memory](bool show_onboarding) { return memory.startup_context(show_onboarding); };
  hooks.memory.record_failure = [&memory](DatabaseStartupFailure failure) { memory.record_failure(failure); };
  return hooks;
}

}  // namespace

int main(int argc, char** argv) {
  namespace entry = ombrix_desktop::entry;
  // Nothing else runs in the probe: no installation, no shell, no log line.
  // This machine has no screen recording to grant.
  if (entry::is_screen_permission_probe(argc, argv)) return 1;

  if (const auto parent = entry::restart_parent_pid(env("OMBRIX_RESTART_PARENT_PID"))) {
    const auto waited = entry::wait_for_restarting_parent(*parent, [] { return ::getppid(); },
                                                          *ombrix_base::MonotonicClock::steady());
    if (waited == entry::ParentWait::TimedOut) {
      ombrix_core::log::line(fmt::format("[quiln] previous instance {} still running after {} s — starting anyway",
                                         *parent, entry::kParentWaitBound.count()));
    }
  }
  const auto paths = std::make_shared<const app_paths::XdgPathResolver>();
  DesktopMemory memory(paths);
  return ombrix_desktop::bootstrap::run(desktop_hooks(paths, memory));
}
