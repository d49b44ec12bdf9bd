#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "ombrix_core/backup/health.h"
#include "ombrix_core/memory_startup/failure.h"
#include "ombrix_core/memory_startup/live_store.h"
#include "ombrix_memory/backup/coordinator.h"
#include "ombrix_memory/db_key.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The desktop's backups: one runtime (the coordinator over the "backups"
// folder of the memory data folder) installed by the memory start-up, the
// health record of every attempt, the daily verified snapshot, the retention
// sweep and the commands of the backups settings.
namespace ombrix_core::backup {

inline constexpr std::string_view kNotConfigured = "backup_not_configured";

struct Runtime {
  ombrix_memory::backup::BackupCoordinator coordinator;
  std::filesystem::path live_path;      // "memory.db"
  std::filesystem::path settings_path;  // "backup.json"
};

// Obtains the memory's key for a store in the given state, as the start-up does.
using KeyLookup = std::function<std::expected<ombrix_memory::DbKey, memory_startup::DatabaseStartupFailure>(
    memory_startup::LiveStore)>;

// A fresh token naming a snapshot: 12 bytes of the system's entropy as 24
// lower-case hex digits; "backup_nonce" when the entropy cannot be read.
std::expected<std::string, std::string> nonce();

// The local day of `now_ms` at `offset_seconds` from UTC, as yyyymmdd (year 0 before year 0).
uint32_t local_day(int64_t now_ms, int32_t offset_seconds);

class DesktopBackups {
 public:
  explicit DesktopBackups(KeyLookup key_lookup);

  BackupHealth& health() { return health_; }
  const BackupHealth& health() const { return health_; }

  // Prepares "backups" in `data_dir` (created, a private directory, taken by
  // its canonical path) and installs a new runtime for `live_path`, replacing
  // any earlier one. A folder that cannot be prepared is recorded as
  // "backup_directory" and leaves no runtime.
  void install_runtime(const std::filesystem::path& data_dir, const std::filesystem::path& live_path);
  // A copy of the runtime; "backup_not_configured" before one is installed.
  std::expected<Runtime, std::string> runtime() const;

  // Makes sure one verified snapshot at the current schema exists for the
  // local day of `now_ms`: adopts one already there, or takes one through
  // the handle's verified backup. Every failure is recorded before it is returned.
  std::expected<void, std::string> ensure_daily_snapshot(const daemon::db::Db& db, int64_t now_ms,
                                                         int32_t offset_seconds);
  // The retention sweep with the stored retention.
  std::expected<ombrix_memory::backup::PruneReport, std::string> prune_expired(int64_t now_ms);

  // The commands of the backups settings.
  std::expected<nlohmann::json, std::string> retention_get();
  std::expected<nlohmann::json, std::string> retention_set(uint64_t days, int64_t now_ms);
  // Shows the backups folder through `open` (the platform's opener, which
  // starts it without waiting); "open_folder" when it cannot be started.
  std::expected<void, std::string> open_folder(const std::function<bool(const std::filesystem::path&)>& open) const;

 private:
  std::expected<ombrix_memory::DbKey, std::string> live_key(const Runtime& runtime) const;

  KeyLookup key_lookup_;
  BackupHealth health_;
  mutable std::mutex runtime_mutex_;
  std::optional<Runtime> runtime_;
};

// The snapshot times in `folder` as the retention settings show them; null
// snapshots when the folder cannot be listed.
nlohmann::json retention_status(const std::filesystem::path& folder, uint32_t days);

}  // namespace ombrix_core::backup
