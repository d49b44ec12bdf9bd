#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_memory/migration_runner/error.h"
#include "ombrix_memory/migration_runner/migration.h"
#include "ombrix_memory/migration_runner/pass_plan.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::migration_runner {

enum class Grouping {
  // Every SQL batch and history row of a pass in one deferred transaction: a
  // failure leaves nothing of the pass behind.
  SingleTransaction,
  // Every SQL batch and every history row in a deferred transaction of its own:
  // a failure undoes only the failing statement, and what came before it stays.
  TransactionPerStatement,
};

struct Settings {
  std::string history_table;  // no default: each store names its own
  Target target = Target::latest();
  Grouping grouping = Grouping::TransactionPerStatement;
  HistoryChecks checks;
};

// One pass over `migrations`, taken in version order whatever their order in
// the span: creates the history table if it is missing, reads it, checks it
// (see plan_pass) and applies the pending migrations up to the target, each
// SQL batch followed by its history row. The connection must not be inside a
// transaction. A failed statement is reported as the step in backquotes, a
// comma, a space and SQLite's message in backquotes, the step being
// "error asserting migrations table", "error getting applied migrations",
// "error applying migrations" (single transaction) or "error applying update"
// (transaction per statement). A failed check is reported as plan_pass's sentence.
std::expected<void, RunnerError> run_pass(sqlite::Connection& connection, std::span<const Migration> migrations,
                                          const Settings& settings);

// The rows of `history_table` in version order, failing as
// "`error getting applied migrations`, `<SQLite's message>`".
std::expected<std::vector<Migration>, RunnerError> applied_migrations(sqlite::Connection& connection,
                                                                      std::string_view history_table);

// A list of migrations with the settings of its passes.
class Runner {
 public:
  Runner(std::vector<Migration> migrations, Settings settings)
      : migrations_(std::move(migrations)), settings_(std::move(settings)) {}

  const std::vector<Migration>& migrations() const { return migrations_; }
  const Settings& settings() const { return settings_; }

  std::expected<void, RunnerError> run(sqlite::Connection& connection) const {
    return run_pass(connection, migrations_, settings_);
  }
  std::expected<std::vector<Migration>, RunnerError> applied_migrations(sqlite::Connection& connection) const {
    return migration_runner::applied_migrations(connection, settings_.history_table);
  }

 private:
  std::vector<Migration> migrations_;
  Settings settings_;
};

}  // namespace ombrix_memory::migration_runner
