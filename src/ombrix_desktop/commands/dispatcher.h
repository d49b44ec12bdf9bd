#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "ombrix_desktop/commands/request.h"

namespace ombrix_desktop::commands {

// Decodes a command's arguments, runs it and gives its answer. The mode the
// command runs in comes from the command table, never from the wrapper.
using Wrapper = std::function<Answer(const Payload&)>;

// The wrappers of the commands that are built. A name of the table without a
// wrapper is not handled, so the shell answers it "Command {} not found".
class Wrappers {
 public:
  Wrappers();
  // `name` must be in the command table and not added yet: both are programming errors.
  void add(std::string_view name, Wrapper wrapper);

 private:
  friend class Dispatcher;
  std::vector<Wrapper> by_entry_;  // indexed like the command table
};

// The single entry point of every interface command addressed to the
// application. It holds no data of its own and applies no central guard:
// onboarding, memory and permission checks live in the commands that need them.
class Dispatcher {
 public:
  using Task = std::move_only_function<void()>;
  // `spawn` runs a task on the asynchronous runtime, without waiting for it.
  Dispatcher(Wrappers wrappers, std::function<void(Task)> spawn);

  enum class Result { Handled, NotHandled };
  // Synchronous commands run and answer before this returns; asynchronous
  // ones are handed to the runtime and answer when their task ends; the
  // command that ends the process never answers.
  Result dispatch(InterfaceRequest request) const;

 private:
  std::vector<Wrapper> by_entry_;
  std::function<void(Task)> spawn_;
};

// The shell's answer to a request the dispatcher did not handle.
std::string not_found_text(std::string_view command);

}  // namespace ombrix_desktop::commands
