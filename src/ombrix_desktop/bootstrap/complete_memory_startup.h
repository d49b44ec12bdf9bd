#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/memory_startup/failure.h"
#include "ombrix_desktop/bootstrap/step_runner.h"
#include "ombrix_desktop/shell/managed_state.h"

namespace ombrix_desktop::bootstrap {

using ombrix_core::daemon::db::Db;
using ombrix_core::memory_startup::DatabaseStartupFailure;

// The services that start once the memory is open, in their order, each set by its owner.
std::span<const HookedStep> memory_service_steps();

struct MemoryStartupHooks {
  // By step name; each gets the registered handle.
  StepHooks<const Db&> services;
  // Records the failure class in the start-up health (and, for
  // "recovery_required", in the backup health).
  std::function<void(DatabaseStartupFailure failure)> record_failure;
  std::function<void(std::string_view cue)> play_sound;
  // Starts the connectors, with the memory or without it (null).
  std::function<void(const Db*)> install_connectors;
  // Sends an interface event with its JSON to the web interface.
  std::function<void(std::string_view event, std::string json)> emit;
};

// Forwards the memory's change events to the web interface until the last
// copy of the handle is gone. Joined when destroyed.
class BusRelay {
 public:
  BusRelay() = default;
  BusRelay(const BusRelay&) = delete;
  BusRelay& operator=(const BusRelay&) = delete;
  ~BusRelay();

 private:
  friend void complete_memory_startup(shell::ManagedState&, const MemoryStartupHooks&,
                                      std::expected<Db, DatabaseStartupFailure>, BusRelay&);
  std::thread thread_;
};

// On the main thread, once, with the memory start-up's outcome: the opened
// handle, or its failure class. Registers the handle and starts
// what needs it, or records why the memory is unavailable.
void complete_memory_startup(shell::ManagedState& state, const MemoryStartupHooks& hooks,
                             std::expected<Db, DatabaseStartupFailure> outcome, BusRelay& relay);

}  // namespace ombrix_desktop::bootstrap
