#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_desktop/bootstrap/speech_exit.h"

namespace ombrix_desktop::bootstrap {

// The exit code of the shell's own restart request, which is never held back.
inline constexpr int kRestartExitCode = std::numeric_limits<int32_t>::max();

// What the run events call in other subsystems. Each is set by its owner;
// unset, the step it serves is skipped.
struct RunEventHooks {
  SpeechHooks speech;
  std::function<void()> cancel_active_form_session;  // form mode
  std::function<void()> retire_computer_use;         // computer use, on "cua-shutdown"
  // Shows the panel on the active Space: the summon to announce (JSON), or
  // nothing when the panel cannot be shown (panel and windows).
  std::function<std::optional<std::string>()> show_panel_on_active_space;
  std::function<void(std::string_view event, std::string_view json)> emit;  // to the web interface
  std::function<void(std::string_view cue)> play_sound;                    // sound cues
  // Re-checks Screen Recording after the user came back from the system
  // settings and relaunches when it was granted (onboarding and permissions).
  std::function<void()> screen_permission_restart_check;
  // The Dock icon was clicked (panel and windows, launch mark).
  std::function<bool(std::string_view label)> window_exists;
  std::function<bool()> dock_icon_visible;
  std::function<std::expected<void, std::string>()> open_full_ui_destination;
  std::function<std::expected<void, std::string>(std::string_view label)> foreground_regular_window;
  std::function<void(std::chrono::nanoseconds until)> drive_dock_heart;
};

// The run-event and second-launch callbacks. Both run on the main thread.
// The first ordinary exit request is held back while "speech-shutdown"
// finishes speech work, which then asks for the exit again.
class RunEvents {
 public:
  enum class ExitState : uint8_t { Running = 0, SpeechShutdown = 1, ExitsGoThrough = 2 };
  enum class Verdict { LetThrough, HoldBack };

  // `request_exit` asks the shell to exit with a code; it may be called from any thread.
  RunEvents(RunEventHooks hooks, std::function<void(int)> request_exit,
            std::shared_ptr<const ombrix_base::MonotonicClock> clock = ombrix_base::MonotonicClock::steady());
  RunEvents(const RunEvents&) = delete;
  RunEvents& operator=(const RunEvents&) = delete;
  // Joins the shutdown threads.
  ~RunEvents();

  Verdict on_exit_requested(std::optional<int> code);
  // The event loop is ending: speech work is finished here when no earlier
  // request did it.
  void on_exit();
  void on_opened();
  void on_reopen();
  // A second launch of the application: its arguments and folder are ignored.
  void on_second_launch();

  ExitState exit_state() const { return exit_state_.load(std::memory_order_acquire); }
  // Set at the first exit request; long waits end with "cancelled" once it is.
  bool shutting_down() const { return shutting_down_.load(); }

 private:
  void common_shutdown_steps();
  void summon_panel();
  void start_thread(const char* name, std::function<void()> body);

  RunEventHooks hooks_;
  std::function<void(int)> request_exit_;
  std::shared_ptr<const ombrix_base::MonotonicClock> clock_;
  std::atomic<ExitState> exit_state_{ExitState::Running};
  std::atomic<bool> shutting_down_{false};
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
};

// A Dock heart animation is wanted until this long from the click.
inline constexpr std::chrono::nanoseconds kDockHeartDuration{680'000'007};

}  // namespace ombrix_desktop::bootstrap
