#pragma once

#include <optional>

#include "ombrix_core/bus.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's event bus: database operations announce their changes on it.
namespace ombrix_core::daemon::db::bus {

struct BusSlot {
  std::optional<ombrix_core::bus::Bus> sender;
};

// Attaches the bus, which every copy of the handle then publishes on. A
// builder: it runs while one owner holds the handle, before it is shared.
Db with_bus(Db db, ombrix_core::bus::Bus bus);
// Absent unless the memory start-up attached one.
const std::optional<ombrix_core::bus::Bus>& bus(const Db& db);

}  // namespace ombrix_core::daemon::db::bus
