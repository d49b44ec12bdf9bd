// ombrix-desktop-quiln: the desktop application, headless on Linux.

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/log.h"
#include "ombrix_desktop/bootstrap/run.h"
#include "ombrix_desktop/entry.h"

namespace {

using ombrix_desktop::bootstrap::DesktopHooks;

std::optional<std::string_view> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string_view>(value) : std::nullopt;
}

// "$XDG_DATA_HOME/com.tavrel.ombrixai" (by default under ~/.local/share),
// created private to the user.
std::expected<std::filesystem::path, std::string> app_data_dir() {
  std::filesystem::path base;
  if (auto xdg = env("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
    base = *xdg;
  } else if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
    base = std::filesystem::path(*home) / ".local" / "share";
  } else {
    return std::unexpected(std::string("no home folder for the application data"));
  }
  const std::filesystem::path folder = base / "com.tavrel.ombrixai";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(fmt::format("cannot prepare {}: {}", folder.string(), error ? error.message() : "chmod"));
  }
  return folder;
}

DesktopHooks desktop_hooks() {
  DesktopHooks hooks;
  hooks.app_data_dir = app_data_dir;
  // The headless stand-in for the screen: one virtual display.
  hooks.display_count = [] { return std::size_t{1}; };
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
  return ombrix_desktop::bootstrap::run(desktop_hooks());
}
