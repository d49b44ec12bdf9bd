#include "ombrix_desktop/commands/dispatcher.h"

#include <fmt/format.h>

#include <cstdlib>

#include "ombrix_desktop/commands/table.h"

namespace ombrix_desktop::commands {

namespace {

std::size_t entry_index(std::string_view name) {
  const CommandEntry* entry = find(name);
  if (!entry) std::abort();  // a wrapper for a name the web interface can never call
  return static_cast<std::size_t>(entry - table().data());
}

}  // namespace

Wrappers::Wrappers() : by_entry_(table().size()) {}

void Wrappers::add(std::string_view name, Wrapper wrapper) {
  Wrapper& slot = by_entry_[entry_index(name)];
  if (slot) std::abort();  // two owners claim one command
  slot = std::move(wrapper);
}

Dispatcher::Dispatcher(Wrappers wrappers, std::function<void(Task)> spawn)
    : by_entry_(std::move(wrappers.by_entry_)), spawn_(std::move(spawn)) {}

Dispatcher::Result Dispatcher::dispatch(InterfaceRequest request) const {
  const CommandEntry* entry = find(request.command);
  if (!entry) return Result::NotHandled;
  const Wrapper& wrapper = by_entry_[static_cast<std::size_t>(entry - table().data())];
  if (!wrapper) return Result::NotHandled;
  switch (entry->mode) {
    case ExecutionMode::Synchronous:
      request.respond(wrapper(request.payload));
      break;
    case ExecutionMode::Asynchronous:
      spawn_([wrapper, request = std::move(request)]() mutable { request.respond(wrapper(request.payload)); });
      break;
    case ExecutionMode::EndsProcess:
      wrapper(request.payload);  // the call is never settled
      break;
  }
  return Result::Handled;
}

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

}  // namespace ombrix_desktop::commands
