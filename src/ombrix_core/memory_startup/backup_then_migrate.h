#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ombrix_core/memory_startup/failure.h"
#include "ombrix_memory/db_key.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::backup {
class DesktopBackups;
}

namespace ombrix_core::memory_startup {

struct MigrationContext {
  const ombrix_memory::DbKey& key;
  std::function<int64_t()> clock;
  backup::DesktopBackups& backups;
  std::optional<uint32_t> schema_version;  // none when it could not be read
};

// Brings an existing store to the current schema on `connection`, taking a
// verified start-up snapshot first when `backup_needed`: a store whose copy
// cannot be taken is not migrated (BackupRequired).
std::optional<DatabaseStartupFailure> backup_then_migrate(ombrix_memory::sqlite::Connection& connection,
                                                          bool backup_needed, const MigrationContext& context);

}  // namespace ombrix_core::memory_startup
