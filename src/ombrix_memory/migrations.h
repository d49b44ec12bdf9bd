#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ombrix_memory/error.h"
#include "ombrix_memory/migration_runner/migration.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory {

// The table where the runner records every applied migration.
inline constexpr std::string_view kMigrationHistoryTable = "schema_migration_history";

// Whether the history table exists, from one look at sqlite_master. Its name
// taken by a view, an index or a trigger fails with HistoryUnreadable.
std::expected<bool, MemoryError> migration_history_table_exists(sqlite::Connection& connection);

// The highest applied version: none without a history table or with an empty
// one. The name taken by anything but a table fails with HistoryUnreadable, a
// version that is negative or beyond 32 bits with IntegralValueOutOfRange.
std::expected<std::optional<uint32_t>, MemoryError> schema_version(sqlite::Connection& connection);

// The migrations to compare and apply, one per entry of `embedded` and in its
// order: the entry with every CR LF of its SQL turned into LF, or that text with
// every LF turned into CR LF when `history` holds exactly that variant (same
// version, short name and checksum), so a history written from CR LF files
// still matches. An entry without SQL fails with HistoryMismatch.
std::expected<std::vector<migration_runner::Migration>, MemoryError> migrations_for_history(
    std::span<const migration_runner::Migration> embedded, std::span<const migration_runner::Migration> history);

// Applies the embedded migrations to a keyed connection with pragmas applied,
// then quick-checks the database.
std::expected<void, MemoryError> migrate_and_check(sqlite::Connection& connection);

// As above over `migrations`, whose order decides the passes: each pending
// version, in list order, gets one single-transaction pass up to that version
// (passes that succeeded stay committed when a later one fails), then one
// transaction-per-statement pass runs to the latest. A quick check reporting
// anything but "ok" fails with Integrity and its first line.
std::expected<void, MemoryError> migrate_and_check(sqlite::Connection& connection,
                                                   std::span<const migration_runner::Migration> migrations);

}  // namespace ombrix_memory
