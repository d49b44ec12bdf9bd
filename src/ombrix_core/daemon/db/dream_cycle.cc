#include "ombrix_core/daemon/db/dream_cycle.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::dream_cycle {

daemon::dream_cycle::HostBookkeeping& host_bookkeeping(const Db& db) {
  return db.state().dream_cycle->host_bookkeeping;
}

Db with_dream_outcome_path(Db db, std::optional<std::filesystem::path> path) {
  db.state().dream_cycle->outcome_path = std::move(path);
  return db;
}

const std::optional<std::filesystem::path>& dream_outcome_path(const Db& db) {
  return db.state().dream_cycle->outcome_path;
}

}  // namespace ombrix_core::daemon::db::dream_cycle
