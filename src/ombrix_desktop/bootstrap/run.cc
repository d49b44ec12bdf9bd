#include "ombrix_desktop/bootstrap/run.h"

#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <variant>

#include "ombrix_core/log.h"
#include "ombrix_core/memory_startup/startup_thread.h"
#include "ombrix_desktop/commands/dispatcher.h"
#include "ombrix_desktop/shell/main_loop.h"
#include "ombrix_platform/single_instance.h"

namespace ombrix_desktop::bootstrap {

namespace {

// How long an exit waits for a memory start-up still at work (a long
// migration); its writes are transactions, so leaving it loses nothing committed.
constexpr std::chrono::seconds kMemoryStartupExitBound{30};

// The termination signals become exit requests on the main loop. They are
// blocked in every thread (threads inherit the mask) and taken here.
class SignalWatch {
 public:
  explicit SignalWatch(std::function<void()> on_terminate)
      : thread_([this, on_terminate = std::move(on_terminate)] {
          pthread_setname_np(pthread_self(), "signal-watch");
          sigset_t set = termination_signals();
          const timespec tick{0, 100'000'000};
          while (!stop_.load()) {
            if (sigtimedwait(&set, nullptr, &tick) > 0) on_terminate();
          }
        }) {}
  ~SignalWatch() {
    stop_.store(true);
    thread_.join();
  }

  static sigset_t termination_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class Desktop {
 public:
  explicit Desktop(DesktopHooks hooks)
      : hooks_(std::move(hooks)), run_events_(hooks_.run_events, [this](int code) { request_exit(code); }) {}

  void request_exit(int code) {
    loop_.post([this, code] {
      if (run_events_.on_exit_requested(code) == RunEvents::Verdict::LetThrough) loop_.quit(code);
    });
  }
  void second_launch() {
    loop_.post([this] {
      ombrix_core::log::line("[shell] second launch received");
      run_events_.on_second_launch();
    });
  }

  int run_loop() {
    SignalWatch signals([this] { request_exit(0); });
    const commands::Dispatcher dispatcher(wrappers(), [](commands::Dispatcher::Task task) {
      std::thread(std::move(task)).detach();
    });
    loop_.post([this] { setup(setup_hooks(), static_cast<int>(::getpid())); });
    const int code = loop_.run();
    if (!quit_app_.load()) run_events_.on_exit();
    // A store still being prepared is closed by its thread, once the hand-over finds the loop gone.
    if (memory_thread_ && !memory_thread_->wait(kMemoryStartupExitBound)) {
      // Its hand-over would reach a loop that no longer exists: the process ends here instead.
      ombrix_core::log::line("[startup] memory start-up still running at exit — ending without it");
      std::_Exit(code);
    }
    // Services hold copies of the handle: they stop first, then the last
    // copy goes, which closes the memory and the bus, and the relay ends.
    state_.clear();
    return code;
  }

 private:
  commands::Wrappers wrappers() {
    commands::Wrappers wrappers;
    commands::add_meeting_commands(wrappers, hooks_.meeting);
    wrappers.add("quit_app", [this](const commands::Payload&) {
      ombrix_core::log::line("[shell] quit_app — exiting");
      if (hooks_.run_events.speech.finish_pending_meeting_stops) hooks_.run_events.speech.finish_pending_meeting_stops();
      // Past the speech hold-back: the services still stop and the memory closes.
      quit_app_.store(true);
      loop_.post([this] { loop_.quit(0); });
      return commands::Answer::success("null");
    });
    return wrappers;
  }

  SetupHooks setup_hooks() {
    SetupHooks setup;
    setup.steps = hooks_.setup_steps;
    setup.should_show_onboarding = hooks_.should_show_onboarding;
    setup.on_main_thread = [this] { return loop_.on_loop_thread(); };
    setup.display_count = hooks_.display_count;
    setup.memory_unavailable = [this] {
      if (hooks_.memory.record_failure) hooks_.memory.record_failure(DatabaseStartupFailure::OpenFailed);
      if (hooks_.memory.install_connectors) hooks_.memory.install_connectors(nullptr);
    };
    setup.start_memory_startup = [this](bool show_onboarding) { start_memory_startup(show_onboarding); };
    return setup;
  }

  void start_memory_startup(bool show_onboarding) {
    namespace memory_startup = ombrix_core::memory_startup;
    if (!hooks_.memory_startup) {
      ombrix_core::log::line("[startup] not built yet: memory store core (memory start-up)");
      return;
    }
    auto started = memory_startup::StartupThread::start(
        hooks_.memory_startup(show_onboarding),
        [this](std::function<void()> task) -> std::expected<void, std::string> {
          if (!loop_.post(std::move(task))) return std::unexpected(std::string("the event loop has ended"));
          return {};
        },
        [this](memory_startup::MemoryStartupOutcome outcome) {
          std::expected<Db, DatabaseStartupFailure> handed = std::unexpected(DatabaseStartupFailure::OpenFailed);
          if (outcome) {
            handed = std::move(outcome->db);
          } else {
            handed = std::unexpected(outcome.error());
          }
          complete_memory_startup(state_, hooks_.memory, std::move(handed), relay_);
        });
    if (!started) {
      ombrix_core::log::line("[startup] could not start the memory start-up thread: " + started.error());
      if (hooks_.memory.record_failure) hooks_.memory.record_failure(DatabaseStartupFailure::OpenFailed);
      return;
    }
    memory_thread_ = std::move(*started);
  }

  DesktopHooks hooks_;
  shell::MainLoop loop_;
  shell::ManagedState state_;
  RunEvents run_events_;
  BusRelay relay_;
  std::unique_ptr<ombrix_core::memory_startup::StartupThread> memory_thread_;
  std::atomic<bool> quit_app_{false};
};

}  // namespace

int run(DesktopHooks hooks) {
  const sigset_t signals = SignalWatch::termination_signals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto folder = hooks.app_data_dir ? hooks.app_data_dir() : std::unexpected(std::string("no path resolver"));
  if (!folder) {
    ombrix_core::log::line(fmt::format("[quiln] fatal: failed to run the shell: {}", folder.error()));
    return 1;
  }
  Desktop desktop(std::move(hooks));
  namespace single_instance = ombrix_platform::single_instance;
  auto instance = single_instance::acquire(*folder, single_instance::Launch{.args = {}, .cwd = {}},
                                           [&desktop](single_instance::Launch) { desktop.second_launch(); });
  if (!instance) {
    ombrix_core::log::line(fmt::format("[quiln] fatal: failed to run the shell: {}", instance.error()));
    return 1;
  }
  if (std::holds_alternative<single_instance::Forwarded>(*instance)) return 0;
  return desktop.run_loop();
}

}  // namespace ombrix_desktop::bootstrap
