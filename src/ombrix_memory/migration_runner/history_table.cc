#include "ombrix_memory/migration_runner/history_table.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/migration_runner/utc_timestamp.h"

namespace ombrix_memory::migration_runner {
namespace {

using sqlite::SqliteError;
using sqlite::SqliteErrorKind;

std::string quoted_identifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::expected<int32_t, SqliteError> version_of(const sqlite::Statement& row) {
  auto version = OMBRIX_TRY(row.column_int64(0));
  if (version < std::numeric_limits<int32_t>::min() || version > std::numeric_limits<int32_t>::max()) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::IntegralValueOutOfRange, std::to_string(version)));
  }
  return static_cast<int32_t>(version);
}

std::expected<uint64_t, SqliteError> checksum_of(const sqlite::Statement& row) {
  auto text = OMBRIX_TRY(row.column_text(3));
  uint64_t checksum = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), checksum);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::FromSql, "checksum " + text));
  }
  return checksum;
}

std::expected<Migration, SqliteError> migration_of(const sqlite::Statement& row) {
  auto version = OMBRIX_TRY(version_of(row));
  auto name = OMBRIX_TRY(row.column_text(1));
  auto applied_on = OMBRIX_TRY(row.column_text(2));
  auto checksum = OMBRIX_TRY(checksum_of(row));
  return Migration::from_history(version, std::move(name), checksum, std::move(applied_on));
}

}  // namespace

std::expected<void, SqliteError> create_history_table_if_missing(sqlite::Connection& connection,
                                                                 std::string_view table) {
  return connection.execute_batch(
      fmt::format("CREATE TABLE IF NOT EXISTS {} (version INT4 PRIMARY KEY, name VARCHAR(255), "
                  "applied_on VARCHAR(255), checksum VARCHAR(255))",
                  quoted_identifier(table)));
}

std::expected<std::vector<Migration>, SqliteError> read_history(sqlite::Connection& connection,
                                                                std::string_view table) {
  return connection.query_rows(
      fmt::format("SELECT version, name, applied_on, checksum FROM {} ORDER BY version ASC", quoted_identifier(table)),
      migration_of);
}

std::expected<void, SqliteError> record_applied(sqlite::Connection& connection, std::string_view table,
                                                const Migration& migration) {
  OMBRIX_TRY(connection.execute(fmt::format(
      "INSERT INTO {} (version, name, applied_on, checksum) VALUES ({}, '{}', '{}', '{}')", quoted_identifier(table),
      migration.version(), migration.name(), rfc3339_utc(std::chrono::system_clock::now()), migration.checksum())));
  return {};
}

}  // namespace ombrix_memory::migration_runner
