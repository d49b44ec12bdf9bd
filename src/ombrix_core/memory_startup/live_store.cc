#include "ombrix_core/memory_startup/live_store.h"

#include <array>
#include <system_error>

namespace ombrix_core::memory_startup {

namespace fs = std::filesystem;

std::expected<LiveStore, DatabaseStartupFailure> classify_live_store(const fs::path& live_path) {
  const std::array paths{live_path, fs::path(live_path.native() + "-wal"), fs::path(live_path.native() + "-shm")};
  std::array<bool, 3> present{};
  for (size_t i = 0; i < paths.size(); ++i) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(paths[i], error);
    if (status.type() == fs::file_type::not_found) continue;
    if (error || status.type() != fs::file_type::regular) {
      return std::unexpected(DatabaseStartupFailure::RecoveryRequired);
    }
    present[i] = true;
  }
  if (present[0]) return LiveStore::Existing;
  if (!present[1] && !present[2]) return LiveStore::Absent;
  return std::unexpected(DatabaseStartupFailure::RecoveryRequired);
}

}  // namespace ombrix_core::memory_startup
