#pragma once

#include <filesystem>
#include <optional>

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's side of visual recall.
namespace ombrix_core::daemon::db::visual_recall {

struct VisualRecallSlot {
  std::optional<std::filesystem::path> settings_path;
};

// Sets the "visual_recall.json" settings file capture reads, or clears it when
// given no path. A builder: it runs while one owner holds the handle, before it is shared.
Db with_visual_recall_settings_path(Db db, std::optional<std::filesystem::path> path);
const std::optional<std::filesystem::path>& visual_recall_settings_path(const Db& db);

}  // namespace ombrix_core::daemon::db::visual_recall
