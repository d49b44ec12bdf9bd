#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ombrix_platform/app_paths.h"
#include "ombrix_platform/shell/app_handle.h"
#include "ombrix_platform/shell/run_event.h"

namespace ombrix_platform::shell {

// How the loop ended.
struct RunOutcome {
  int exit_code = 0;
  // The exit was the shell's restart request; the caller starts the program anew.
  bool restart = false;
};

// The headless application shell: an event loop on the thread that calls
// run (the process main thread), fed by tasks posted from any thread. While
// it runs, SIGTERM and SIGINT are exit requests delivered on the loop, like
// a quit from the interface, so the run-event callback may hold them back to
// finish its work; the handlers that were there before come back when it ends.
class Shell {
 public:
  using SetupHook = std::function<void(AppHandle&)>;
  using RunEventHandler = std::function<void(AppHandle&, RunEvent&)>;

  explicit Shell(std::shared_ptr<const app_paths::PathResolver> paths);
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  ~Shell();

  AppHandle handle() const;

  // Runs the loop until an exit request goes through: first `setup`, then the
  // ready event, then posted tasks and exit requests in order. One shell runs
  // at a time in a process (the signals are the process's).
  RunOutcome run(const SetupHook& setup, const RunEventHandler& on_event);

 private:
  std::shared_ptr<ShellState> state_;
};

// Starts `program` (the running executable, for a restart) anew with
// `arguments`, with our standard streams, and tells it this process's id in
// OMBRIX_RESTART_PARENT_PID, so it waits for this one to exit before it
// takes the single-instance lock. The new process's id.
std::expected<pid_t, std::string> relaunch(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace ombrix_platform::shell
