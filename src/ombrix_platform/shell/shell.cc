#include "ombrix_platform/shell/shell.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>

#include "ombrix_platform/internal/unique_fd.h"
#include "ombrix_platform/process.h"

namespace ombrix_platform::shell {

namespace {

using internal::UniqueFd;

// An exit request waiting in the queue; no code when it came from outside.
struct ExitRequest {
  std::optional<int32_t> code;
};

// Where the signal handler writes the number of each signal it catches; -1
// while no loop runs. A handler may only do async-signal-safe things: one
// write to a non-blocking pipe is one of them.
std::atomic<int> signal_pipe_write{-1};

extern "C" void forward_signal(int signal_number) {
  const int saved_errno = errno;
  const int fd = signal_pipe_write.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(signal_number);
    (void)!::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

// SIGTERM and SIGINT go to the loop while this lives; the earlier handlers come back after.
class SignalRoute {
 public:
  SignalRoute() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_ = UniqueFd(ends[0]);
    write_ = UniqueFd(ends[1]);
    signal_pipe_write.store(write_.get());
    struct sigaction action {};
    action.sa_handler = forward_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previous_term_);
    ::sigaction(SIGINT, &action, &previous_int_);
  }
  SignalRoute(const SignalRoute&) = delete;
  SignalRoute& operator=(const SignalRoute&) = delete;
  ~SignalRoute() {
    if (!write_.valid()) return;
    ::sigaction(SIGTERM, &previous_term_, nullptr);
    ::sigaction(SIGINT, &previous_int_, nullptr);
    signal_pipe_write.store(-1);
  }

  int fd() const { return read_.get(); }

  // How many signals arrived since the last call.
  int take() const {
    int count = 0;
    unsigned char buffer[64];
    ssize_t got = 0;
    while ((got = ::read(read_.get(), buffer, sizeof buffer)) > 0) count += static_cast<int>(got);
    return count;
  }

 private:
  UniqueFd read_;
  UniqueFd write_;
  struct sigaction previous_term_ {};
  struct sigaction previous_int_ {};
};

}  // namespace

struct ShellState {
  using Item = std::variant<AppHandle::Task, ExitRequest>;

  explicit ShellState(std::shared_ptr<const app_paths::PathResolver> resolver)
      : paths(std::move(resolver)), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  bool push(Item item) {
    {
      std::lock_guard lock(mutex);
      if (closed) return false;
      items.push_back(std::move(item));
    }
    const uint64_t one = 1;
    (void)!::write(wake.get(), &one, sizeof one);
    return true;
  }

  std::optional<Item> pop() {
    std::lock_guard lock(mutex);
    if (items.empty()) return std::nullopt;
    Item item = std::move(items.front());
    items.pop_front();
    return item;
  }

  // Refuses every later post and drops what is still queued (outside the lock:
  // a dropped task may hold the last handle of something that posts).
  void close() {
    std::deque<Item> dropped;
    {
      std::lock_guard lock(mutex);
      closed = true;
      dropped.swap(items);
    }
  }

  const std::shared_ptr<const app_paths::PathResolver> paths;
  const UniqueFd wake;

  std::mutex mutex;
  std::deque<Item> items;
  bool closed = false;

  std::mutex managed_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed;
};

std::expected<void, std::string> AppHandle::post(Task task) const {
  if (!state_->push(std::move(task))) return std::unexpected(std::string("the event loop has ended"));
  return {};
}

void AppHandle::exit(int32_t code) const { state_->push(ExitRequest{code}); }

void AppHandle::restart() const { exit(kRestartExitCode); }

bool AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(state_->managed_mutex);
  return state_->managed.try_emplace(type, std::move(value)).second;
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
  std::lock_guard lock(state_->managed_mutex);
  auto found = state_->managed.find(type);
  return found == state_->managed.end() ? nullptr : found->second;
}

const app_paths::PathResolver& AppHandle::path() const { return *state_->paths; }

Shell::Shell(std::shared_ptr<const app_paths::PathResolver> paths)
    : state_(std::make_shared<ShellState>(std::move(paths))) {}

Shell::~Shell() {
  state_->close();
  // Kept values may hold handles of their own; letting them go breaks the cycle.
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed;
  std::lock_guard lock(state_->managed_mutex);
  managed.swap(state_->managed);
}

AppHandle Shell::handle() const { return AppHandle(state_); }

RunOutcome Shell::run(const SetupHook& setup, const RunEventHandler& on_event) {
  SignalRoute signals;
  AppHandle app = handle();
  setup(app);
  RunEvent ready{RunEvent::Kind::kReady, std::nullopt, {}};
  on_event(app, ready);

  // An exit request the callback lets through ends the loop.
  const auto through = [&](std::optional<int32_t> code) -> std::optional<RunOutcome> {
    RunEvent requested{RunEvent::Kind::kExitRequested, code, {}};
    on_event(app, requested);
    if (requested.exit_prevented) return std::nullopt;
    RunEvent exiting{RunEvent::Kind::kExit, std::nullopt, {}};
    on_event(app, exiting);
    if (code == kRestartExitCode) return RunOutcome{0, true};
    return RunOutcome{code.value_or(0), false};
  };

  std::optional<RunOutcome> outcome;
  while (!outcome) {
    pollfd ready_fds[2] = {{state_->wake.get(), POLLIN, 0}, {signals.fd(), POLLIN, 0}};
    if (::poll(ready_fds, signals.fd() >= 0 ? 2 : 1, -1) < 0 && errno != EINTR) break;
    uint64_t ignored = 0;
    (void)!::read(state_->wake.get(), &ignored, sizeof ignored);
    for (int caught = signals.fd() >= 0 ? signals.take() : 0; caught > 0 && !outcome; --caught) {
      outcome = through(std::nullopt);
    }
    while (!outcome) {
      std::optional<ShellState::Item> item = state_->pop();
      if (!item) break;
      if (auto* task = std::get_if<AppHandle::Task>(&*item)) {
        (*task)(app);
      } else {
        outcome = through(std::get<ExitRequest>(*item).code);
      }
    }
  }
  state_->close();
  return outcome.value_or(RunOutcome{1, false});
}

std::expected<pid_t, std::string> relaunch(const std::string& program, const std::vector<std::string>& arguments) {
  auto child = process::spawn(program, arguments, process::Streams{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO},
                              {{"OMBRIX_RESTART_PARENT_PID", std::to_string(::getpid())}});
  if (child) process::reap_when_done(*child);
  return child;
}

}  // namespace ombrix_platform::shell
