#include "ombrix_desktop/bootstrap/run_events.h"

#include <fmt/format.h>
#include <pthread.h>

#include <system_error>

#include "ombrix_core/log.h"

namespace ombrix_desktop::bootstrap {

RunEvents::RunEvents(RunEventHooks hooks, std::function<void(int)> request_exit,
                     std::shared_ptr<const ombrix_base::MonotonicClock> clock)
    : hooks_(std::move(hooks)), request_exit_(std::move(request_exit)), clock_(std::move(clock)) {}

RunEvents::~RunEvents() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threads_mutex_);
    threads.swap(threads_);
  }
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

void RunEvents::start_thread(const char* name, std::function<void()> body) {
  std::lock_guard lock(threads_mutex_);
  threads_.emplace_back([name, body = std::move(body)] {
    pthread_setname_np(pthread_self(), name);
    body();
  });
}

RunEvents::Verdict RunEvents::on_exit_requested(std::optional<int> code) {
  const bool let_through = code == kRestartExitCode || exit_state() == ExitState::ExitsGoThrough;
  if (!let_through) {
    ExitState expected = ExitState::Running;
    if (exit_state_.compare_exchange_strong(expected, ExitState::SpeechShutdown)) {
      try {
        start_thread("speech-shutdown", [this] {
          finish_speech_exit(hooks_.speech, *clock_);
          exit_state_.store(ExitState::ExitsGoThrough, std::memory_order_release);
          request_exit_(0);
        });
      } catch (const std::system_error&) {
        exit_state_.store(ExitState::ExitsGoThrough, std::memory_order_release);
        request_exit_(0);
      }
    }
  }
  common_shutdown_steps();
  return let_through ? Verdict::LetThrough : Verdict::HoldBack;
}

void RunEvents::on_exit() {
  common_shutdown_steps();
  if (exit_state_.exchange(ExitState::ExitsGoThrough) != ExitState::ExitsGoThrough) {
    finish_speech_exit(hooks_.speech, *clock_);
  }
}

void RunEvents::common_shutdown_steps() {
  if (hooks_.cancel_active_form_session) hooks_.cancel_active_form_session();
  shutting_down_.store(true);
  if (hooks_.retire_computer_use) {
    try {
      start_thread("cua-shutdown", hooks_.retire_computer_use);
    } catch (const std::system_error&) {
      // The teardown is skipped: the process is ending anyway.
    }
  }
}

void RunEvents::summon_panel() {
  if (!hooks_.show_panel_on_active_space) return;
  const std::optional<std::string> summon = hooks_.show_panel_on_active_space();
  if (!summon) return;
  if (hooks_.emit) hooks_.emit("summon", *summon);
  if (hooks_.play_sound) hooks_.play_sound("summon");
}

void RunEvents::on_opened() { summon_panel(); }

void RunEvents::on_second_launch() {
  summon_panel();
  if (hooks_.screen_permission_restart_check) hooks_.screen_permission_restart_check();
}

void RunEvents::on_reopen() {
  if (hooks_.screen_permission_restart_check) hooks_.screen_permission_restart_check();
  auto exists = [&](std::string_view label) { return hooks_.window_exists && hooks_.window_exists(label); };
  const bool full_ui = exists("fullui");
  const bool visual_recall = exists("visual-recall");
  const bool dock_visible = hooks_.dock_icon_visible && hooks_.dock_icon_visible();
  if (dock_visible && !full_ui && !visual_recall && hooks_.open_full_ui_destination) {
    if (auto opened = hooks_.open_full_ui_destination(); !opened) {
      ombrix_core::log::line(fmt::format("[shell] dock open dashboard failed: {}", opened.error()));
    }
  } else if ((full_ui || visual_recall) && hooks_.foreground_regular_window) {
    if (auto shown = hooks_.foreground_regular_window(full_ui ? "fullui" : "visual-recall"); !shown) {
      ombrix_core::log::line(fmt::format("[shell] dock restore failed: {}", shown.error()));
    }
  }
  if (hooks_.drive_dock_heart) hooks_.drive_dock_heart(kDockHeartDuration);
}

}  // namespace ombrix_desktop::bootstrap
