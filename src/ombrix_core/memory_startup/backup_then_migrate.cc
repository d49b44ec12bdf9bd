#include "ombrix_core/memory_startup/backup_then_migrate.h"

#include <chrono>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/backup/desktop_backups.h"
#include "ombrix_core/memory_startup/classify_open_error.h"
#include "ombrix_core/startup_health.h"
#include "ombrix_memory/connection_setup.h"
#include "ombrix_memory/embedded/migrations.h"
#include "ombrix_memory/migrations.h"

namespace ombrix_core::memory_startup {
namespace {

constexpr uint32_t kCurrent = ombrix_memory::embedded::migrations::kLatestVersion;

std::optional<DatabaseStartupFailure> take_startup_snapshot(ombrix_memory::sqlite::Connection& connection,
                                                            const MigrationContext& context) {
  startup_health::set_memory_stage(startup_health::kBackingUp);
  const int64_t now = context.clock();
  backup::BackupHealth& health = context.backups.health();
  auto runtime = context.backups.runtime();
  if (!runtime) {
    health.record_failure(runtime.error(), now);
    return DatabaseStartupFailure::BackupRequired;
  }
  auto token = backup::nonce();
  if (!token) {
    health.record_failure(token.error(), now);
    return DatabaseStartupFailure::BackupRequired;
  }
  const auto& monotonic = *ombrix_base::MonotonicClock::steady();
  const auto started = monotonic.now();
  auto snapshot =
      runtime->coordinator.create_startup_snapshot(connection, context.key, now, *token, context.schema_version);
  if (!snapshot) {
    health.record_failure(ombrix_memory::backup::to_string(snapshot.error()), now);
    return DatabaseStartupFailure::BackupRequired;
  }
  if (*snapshot) {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(monotonic.now() - started);
    health.record_startup_snapshot(**snapshot, now, static_cast<uint64_t>(elapsed.count()));
  }
  return std::nullopt;
}

}  // namespace

std::optional<DatabaseStartupFailure> backup_then_migrate(ombrix_memory::sqlite::Connection& connection,
                                                          bool backup_needed, const MigrationContext& context) {
  if (backup_needed) {
    if (auto failed = take_startup_snapshot(connection, context)) return failed;
  }
  const bool older = context.schema_version && *context.schema_version < kCurrent;
  startup_health::set_memory_stage(older ? startup_health::kUpdating : startup_health::kChecking);
  if (auto set = ombrix_memory::apply_pragmas(connection, true); !set) return classify_open_error(set.error());
  if (auto migrated = ombrix_memory::migrate_and_check(connection); !migrated) {
    return classify_open_error(migrated.error());
  }
  return std::nullopt;
}

}  // namespace ombrix_core::memory_startup
