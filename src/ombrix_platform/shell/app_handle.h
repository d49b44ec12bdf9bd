#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>

#include "ombrix_platform/app_paths.h"

namespace ombrix_platform::shell {

struct ShellState;

// The application as every component holds it: cheap to copy, safe to use
// from any thread, and still valid (with posts refused) after the loop ended.
class AppHandle {
 public:
  using Task = std::function<void(AppHandle&)>;

  // Runs `task` on the main thread, after the tasks posted before it. Fails
  // when the event loop has ended; the task is then dropped unrun.
  std::expected<void, std::string> post(Task task) const;

  // Asks the loop to exit with `code`: the run-event callback sees the
  // request first and may hold it back. kRestartExitCode asks for a restart.
  void exit(int32_t code) const;
  void restart() const;

  // Keeps one value of each type for the life of the application; false when
  // a value of that type is already kept (the first one stays).
  template <class T>
  bool manage(std::shared_ptr<T> value) const {
    return manage_erased(typeid(T), std::move(value));
  }
  // The value kept for the type, or null.
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

  const app_paths::PathResolver& path() const;

 private:
  friend class Shell;
  explicit AppHandle(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}

  bool manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;

  std::shared_ptr<ShellState> state_;
};

}  // namespace ombrix_platform::shell
