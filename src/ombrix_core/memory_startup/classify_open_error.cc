#include "ombrix_core/memory_startup/classify_open_error.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "ombrix_core/log.h"

namespace ombrix_core::memory_startup {
namespace {

using ombrix_memory::MemoryError;
using ombrix_memory::sqlite::SqliteError;
using ombrix_memory::sqlite::SqliteErrorKind;

// The codes that say the storage underneath failed, not the database.
bool is_storage_code(int primary) {
  switch (primary) {
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
      return true;
    default:
      return false;
  }
}

// The class a migration's engine error settles, when it settles one.
std::optional<DatabaseStartupFailure> migration_class(const SqliteError& error) {
  if (error.kind() != SqliteErrorKind::Failure) return std::nullopt;
  if (is_storage_code(error.primary_code())) return DatabaseStartupFailure::StorageUnavailable;
  if (error.primary_code() == SQLITE_CORRUPT || error.primary_code() == SQLITE_NOTADB) {
    return DatabaseStartupFailure::OpenFailed;
  }
  return std::nullopt;
}

DatabaseStartupFailure classify_migration(const ombrix_memory::migration_runner::RunnerError& error) {
  if (!error.driver_error()) {
    log::line("[quiln] memory schema upgrade failed: " + error.to_string());
    return DatabaseStartupFailure::UpdateFailed;
  }
  const std::optional<DatabaseStartupFailure> settled = migration_class(*error.driver_error());
  const std::string shown = settled ? fmt::format("Some({})", failure_name(*settled)) : std::string("None");
  log::line(fmt::format("[quiln] memory schema upgrade failed: driver error ({} applied this run, class: {})",
                        error.applied(), shown));
  return settled.value_or(DatabaseStartupFailure::UpdateFailed);
}

}  // namespace

DatabaseStartupFailure classify_open_error(const MemoryError& error) {
  if (const SqliteError* sqlite = error.sqlite()) {
    if (sqlite->kind() == SqliteErrorKind::Failure && is_storage_code(sqlite->primary_code())) {
      return DatabaseStartupFailure::StorageUnavailable;
    }
    return DatabaseStartupFailure::OpenFailed;
  }
  if (const auto* migration = std::get_if<ombrix_memory::migration_runner::RunnerError>(&error.value())) {
    return classify_migration(*migration);
  }
  if (std::holds_alternative<MemoryError::HistoryUnreadable>(error.value())) {
    log::line("[quiln] memory schema upgrade failed: migration history unreadable");
    return DatabaseStartupFailure::UpdateFailed;
  }
  return DatabaseStartupFailure::OpenFailed;
}

}  // namespace ombrix_core::memory_startup
