#include "ombrix_memory/migrations.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/embedded/migrations.h"
#include "ombrix_memory/migration_runner/runner.h"

namespace ombrix_memory {
namespace {

using migration_runner::Grouping;
using migration_runner::Migration;
using migration_runner::Target;
using sqlite::SqliteError;
using sqlite::SqliteErrorKind;

// SQLite resolves table names without regard to ASCII case, and a trigger may
// share a table's name, so the table wins the look-up when there is one.
constexpr std::string_view kTypeOfHistoryName =
    "(SELECT type FROM sqlite_master WHERE name = ?1 COLLATE NOCASE ORDER BY type = 'table' DESC LIMIT 1)";

std::expected<void, MemoryError> require_table(const std::optional<std::string>& type) {
  if (type == "table") return {};
  // No type at all means the name resolved outside sqlite_master, to a temporary object.
  const std::string what = type ? "a " + *type : "not in sqlite_master";
  return std::unexpected(MemoryError::HistoryUnreadable{fmt::format("{} is {}", kMigrationHistoryTable, what)});
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string replaced;
  replaced.reserve(text.size());
  for (size_t start = 0;;) {
    const size_t found = text.find(from, start);
    replaced.append(text.substr(start, found - start));
    if (found == std::string_view::npos) return replaced;
    replaced.append(to);
    start = found + from.size();
  }
}

migration_runner::Settings pass_settings(Target target, Grouping grouping) {
  return {.history_table = std::string(kMigrationHistoryTable),
          .target = target,
          .grouping = grouping,
          .checks = {.abort_divergent = true, .abort_missing = true}};
}

std::expected<void, MemoryError> quick_check(sqlite::Connection& connection) {
  auto first_row = OMBRIX_TRY(
      connection.query_row("PRAGMA quick_check", [](const sqlite::Statement& row) { return row.column_text(0); }));
  if (first_row != "ok") return std::unexpected(MemoryError::Integrity{std::move(first_row)});
  return {};
}

}  // namespace

std::expected<bool, MemoryError> migration_history_table_exists(sqlite::Connection& connection) {
  auto type = OMBRIX_TRY(connection.query_row(
      fmt::format("SELECT {}", kTypeOfHistoryName),
      [](const sqlite::Statement& row) { return row.column_optional_text(0); }, kMigrationHistoryTable));
  if (!type) return false;
  OMBRIX_TRY(require_table(type));
  return true;
}

std::expected<std::optional<uint32_t>, MemoryError> schema_version(sqlite::Connection& connection) {
  struct Answer {
    std::optional<int64_t> highest;
    std::optional<std::string> type;
  };
  auto answer = connection.query_row(
      fmt::format("SELECT (SELECT MAX(version) FROM {}), {}", kMigrationHistoryTable, kTypeOfHistoryName),
      [](const sqlite::Statement& row) -> std::expected<Answer, SqliteError> {
        auto highest = OMBRIX_TRY(row.column_optional_int64(0));
        auto type = OMBRIX_TRY(row.column_optional_text(1));
        return Answer{highest, std::move(type)};
      },
      kMigrationHistoryTable);
  if (!answer) {
    auto exists = OMBRIX_TRY(migration_history_table_exists(connection));
    if (!exists) return std::nullopt;
    return std::unexpected(answer.error());
  }
  OMBRIX_TRY(require_table(answer->type));
  if (!answer->highest) return std::nullopt;
  if (*answer->highest < 0 || *answer->highest > std::numeric_limits<uint32_t>::max()) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::IntegralValueOutOfRange, std::to_string(*answer->highest)));
  }
  return static_cast<uint32_t>(*answer->highest);
}

std::expected<std::vector<Migration>, MemoryError> migrations_for_history(std::span<const Migration> embedded,
                                                                          std::span<const Migration> history) {
  std::vector<Migration> chosen;
  chosen.reserve(embedded.size());
  for (const Migration& entry : embedded) {
    if (!entry.sql()) return std::unexpected(MemoryError::HistoryMismatch{static_cast<uint32_t>(entry.version())});
    std::string lf_text = replace_all(*entry.sql(), "\r\n", "\n");
    std::string crlf_text = replace_all(lf_text, "\n", "\r\n");
    auto lf = OMBRIX_TRY(Migration::from_sql(entry.to_string(), std::move(lf_text)));
    auto crlf = OMBRIX_TRY(Migration::from_sql(entry.to_string(), std::move(crlf_text)));
    const bool history_has_crlf = std::ranges::any_of(history, [&](const Migration& row) { return row.same_as(crlf); });
    chosen.push_back(history_has_crlf ? std::move(crlf) : std::move(lf));
  }
  return chosen;
}

std::expected<void, MemoryError> migrate_and_check(sqlite::Connection& connection,
                                                   std::span<const Migration> migrations) {
  auto exists = OMBRIX_TRY(migration_history_table_exists(connection));
  std::vector<Migration> history;
  if (exists) history = OMBRIX_TRY(migration_runner::applied_migrations(connection, kMigrationHistoryTable));
  auto list = OMBRIX_TRY(migrations_for_history(migrations, history));

  for (const Migration& entry : list) {
    const bool applied =
        std::ranges::any_of(history, [&](const Migration& row) { return row.version() == entry.version(); });
    if (applied) continue;
    OMBRIX_TRY(migration_runner::run_pass(connection, list,
                                          pass_settings(Target::up_to(entry.version()), Grouping::SingleTransaction)));
  }
  OMBRIX_TRY(
      migration_runner::run_pass(connection, list, pass_settings(Target::latest(), Grouping::TransactionPerStatement)));
  return quick_check(connection);
}

std::expected<void, MemoryError> migrate_and_check(sqlite::Connection& connection) {
  auto embedded = OMBRIX_TRY(embedded::migrations::list());
  return migrate_and_check(connection, embedded);
}

}  // namespace ombrix_memory
