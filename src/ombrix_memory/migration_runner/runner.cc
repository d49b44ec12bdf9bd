#include "ombrix_memory/migration_runner/runner.h"

#include <fmt/format.h>

#include "ombrix_base/try.h"
#include "ombrix_memory/migration_runner/history_table.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_memory::migration_runner {
namespace {

using sqlite::SqliteError;

// `applied`: the migrations of the failing pass that stay applied.
RunnerError failure(std::string_view step, const SqliteError& error, uint32_t applied = 0) {
  // A statement SQLite could not compile carries the whole remaining batch; its message is what matters.
  const std::string message = error.kind() == sqlite::SqliteErrorKind::SqlInput ? error.message() : error.to_string();
  return RunnerError(fmt::format("`{}`, `{}`", step, message), error, applied);
}

template <class Work>
std::expected<void, SqliteError> in_transaction(sqlite::Connection& connection, Work&& work) {
  auto transaction = OMBRIX_TRY(sqlite::Transaction::begin(connection));
  OMBRIX_TRY(work());
  return std::move(transaction).commit();
}

std::expected<void, SqliteError> apply_all(sqlite::Connection& connection, std::string_view history_table,
                                           std::span<const Migration* const> pending) {
  for (const Migration* migration : pending) {
    OMBRIX_TRY(connection.execute_batch(*migration->sql()));
    OMBRIX_TRY(record_applied(connection, history_table, *migration));
  }
  return {};
}

std::expected<void, RunnerError> apply_each_in_own_transaction(sqlite::Connection& connection,
                                                               std::string_view history_table,
                                                               std::span<const Migration* const> pending) {
  uint32_t applied = 0;
  for (const Migration* migration : pending) {
    auto batch = in_transaction(connection, [&] { return connection.execute_batch(*migration->sql()); });
    if (!batch) return std::unexpected(failure("error applying update", batch.error(), applied));
    auto row = in_transaction(connection, [&] { return record_applied(connection, history_table, *migration); });
    if (!row) return std::unexpected(failure("error applying update", row.error(), applied));
    ++applied;
  }
  return {};
}

}  // namespace

std::expected<std::vector<Migration>, RunnerError> applied_migrations(sqlite::Connection& connection,
                                                                      std::string_view history_table) {
  auto history = read_history(connection, history_table);
  if (!history) return std::unexpected(failure("error getting applied migrations", history.error()));
  return std::move(*history);
}

std::expected<void, RunnerError> run_pass(sqlite::Connection& connection, std::span<const Migration> migrations,
                                          const Settings& settings) {
  if (auto created = create_history_table_if_missing(connection, settings.history_table); !created) {
    return std::unexpected(failure("error asserting migrations table", created.error()));
  }
  auto history = OMBRIX_TRY(applied_migrations(connection, settings.history_table));
  auto pending = OMBRIX_TRY(plan_pass(migrations, history, settings.target, settings.checks));
  if (pending.empty()) return {};

  switch (settings.grouping) {
    case Grouping::SingleTransaction: {
      auto applied = in_transaction(connection, [&] { return apply_all(connection, settings.history_table, pending); });
      if (!applied) return std::unexpected(failure("error applying migrations", applied.error()));
      return {};
    }
    case Grouping::TransactionPerStatement:
      return apply_each_in_own_transaction(connection, settings.history_table, pending);
  }
  return {};
}

}  // namespace ombrix_memory::migration_runner
