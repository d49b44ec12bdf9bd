#include "ombrix_core/daemon/db/bus.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::bus {

Db with_bus(Db db, ombrix_core::bus::Bus bus) {
  db.state().bus->sender = std::move(bus);
  return db;
}

const std::optional<ombrix_core::bus::Bus>& bus(const Db& db) { return db.state().bus->sender; }

}  // namespace ombrix_core::daemon::db::bus
