#pragma once

#include <filesystem>
#include <optional>

#include "ombrix_core/daemon/dream_cycle/host_bookkeeping.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's side of the dream cycle.
namespace ombrix_core::daemon::db::dream_cycle {

struct DreamCycleSlot {
  daemon::dream_cycle::HostBookkeeping host_bookkeeping;
  std::optional<std::filesystem::path> outcome_path;
};

daemon::dream_cycle::HostBookkeeping& host_bookkeeping(const Db& db);

// Sets where the dream cycle writes its outcome file, or clears it when given
// no path. A builder: it runs while one owner holds the handle, before it is shared.
Db with_dream_outcome_path(Db db, std::optional<std::filesystem::path> path);
const std::optional<std::filesystem::path>& dream_outcome_path(const Db& db);

}  // namespace ombrix_core::daemon::db::dream_cycle
