#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "ombrix_memory/migration_runner/migration.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The statements behind the history table, one row per applied migration:
// version INT4 PRIMARY KEY, then name, applied_on and checksum as VARCHAR(255).
// applied_on is rfc3339_utc of the moment the row was written, the checksum an
// unsigned decimal number. `table` is always quoted as an identifier.
namespace ombrix_memory::migration_runner {

std::expected<void, sqlite::SqliteError> create_history_table_if_missing(sqlite::Connection& connection,
                                                                         std::string_view table);

// Every row, in ascending version order, as migrations without SQL. A version
// beyond 32 bits fails with IntegralValueOutOfRange, a checksum that is not an
// unsigned 64-bit decimal number with FromSql, a NULL column with InvalidColumnType.
std::expected<std::vector<Migration>, sqlite::SqliteError> read_history(sqlite::Connection& connection,
                                                                        std::string_view table);

// Inserts the row of `migration`, applied now. The migration must come from
// Migration::from_sql: its checked name is what keeps the apostrophe-quoted
// literals of the statement intact.
std::expected<void, sqlite::SqliteError> record_applied(sqlite::Connection& connection, std::string_view table,
                                                        const Migration& migration);

}  // namespace ombrix_memory::migration_runner
