#include "ombrix_core/daemon/db/visual_recall.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::visual_recall {

Db with_visual_recall_settings_path(Db db, std::optional<std::filesystem::path> path) {
  db.state().visual_recall->settings_path = std::move(path);
  return db;
}

const std::optional<std::filesystem::path>& visual_recall_settings_path(const Db& db) {
  return db.state().visual_recall->settings_path;
}

}  // namespace ombrix_core::daemon::db::visual_recall
