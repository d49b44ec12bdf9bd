#include "ombrix_memory/migration_runner/runner.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/migration_runner/utc_timestamp.h"
#include "ombrix_memory/testing/migrations.h"
#include "ombrix_memory/testing/plain_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::migration_runner {
namespace {

using testing::has_table;
using testing::migration;
using testing::open_plain;
using testing::TempDir;

constexpr std::string_view kHistory = "runner_test_history";

Settings settings(Target target, Grouping grouping, HistoryChecks checks = {}) {
  return {.history_table = std::string(kHistory), .target = target, .grouping = grouping, .checks = checks};
}

std::vector<int32_t> history_versions(sqlite::Connection& connection) {
  return testing::applied_versions(connection, kHistory);
}

TEST(RunnerFailedStatement, UndoesThePassOrOnlyTheStatementByGrouping) {
  const std::vector<Migration> list = {
      migration("V1__one", "CREATE TABLE one (x);"),
      migration("V2__two", "CREATE TABLE two (x);\nINSERT INTO missing VALUES (1);"),
      migration("V3__three", "CREATE TABLE three (x);"),
  };
  struct Case {
    Grouping grouping;
    std::string text;
    std::vector<int32_t> history;
    bool table_one;
    uint32_t applied;  // what the error reports as kept by the pass
  };
  const Case cases[] = {
      {Grouping::SingleTransaction, "`error applying migrations`, `no such table: missing`", {}, false, 0},
      {Grouping::TransactionPerStatement, "`error applying update`, `no such table: missing`", {1}, true, 1},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto db = open_plain(dir / "memory.db");
    auto pass = run_pass(db, list, settings(Target::latest(), c.grouping));
    ASSERT_FALSE(pass);
    EXPECT_EQ(pass.error().to_string(), c.text);
    ASSERT_TRUE(pass.error().driver_error());
    EXPECT_EQ(pass.error().driver_error()->message(), "no such table: missing");
    EXPECT_EQ(pass.error().applied(), c.applied);
    EXPECT_EQ(history_versions(db), c.history);
    EXPECT_EQ(has_table(db, "one"), c.table_one);
    EXPECT_FALSE(has_table(db, "two"));  // a failing batch is undone as a whole in either grouping
    EXPECT_FALSE(has_table(db, "three"));
    EXPECT_TRUE(db.is_autocommit());
  }
}

TEST(RunnerTarget, StopsBeforeTheFirstPendingVersionBeyondIt) {
  const std::vector<Migration> list = {
      migration("V4__four", "CREATE TABLE four (x);"),
      migration("V1__one", "CREATE TABLE one (x);"),
      migration("V2__two", "CREATE TABLE two (x);"),
  };
  struct Case {
    Target target;
    std::vector<int32_t> history;
  };
  const Case cases[] = {
      {Target::up_to(0), {}},
      {Target::up_to(3), {1, 2}},
      {Target::up_to(4), {1, 2, 4}},
      {Target::latest(), {1, 2, 4}},
  };
  for (const auto& c : cases) {
    for (Grouping grouping : {Grouping::SingleTransaction, Grouping::TransactionPerStatement}) {
      TempDir dir;
      auto db = open_plain(dir / "memory.db");
      ASSERT_TRUE(run_pass(db, list, settings(c.target, grouping)));
      EXPECT_EQ(history_versions(db), c.history);
    }
  }
}

TEST(RunnerChecks, EachCheckCanBeTurnedOff) {
  const Migration one = migration("V1__one", "CREATE TABLE one (x);");
  const Migration two = migration("V2__two", "CREATE TABLE two (x);");
  const Migration nine = migration("V9__nine", "CREATE TABLE nine (x);");
  const Migration other_one = migration("V1__one", "CREATE TABLE one (x, y);");
  struct Case {
    std::vector<Migration> applied_before;
    HistoryChecks checks;
    bool passes;
    std::vector<int32_t> history;
  };
  const Case cases[] = {
      {{one, nine}, {.abort_divergent = true, .abort_missing = true}, false, {1, 9}},
      {{one, nine}, {.abort_divergent = true, .abort_missing = false}, true, {1, 2, 9}},
      {{other_one}, {.abort_divergent = true, .abort_missing = true}, false, {1}},
      {{other_one}, {.abort_divergent = false, .abort_missing = true}, true, {1, 2}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto db = open_plain(dir / "memory.db");
    ASSERT_TRUE(run_pass(db, c.applied_before, settings(Target::latest(), Grouping::SingleTransaction)));
    auto pass = run_pass(db, std::vector{one, two}, settings(Target::latest(), Grouping::SingleTransaction, c.checks));
    EXPECT_EQ(pass.has_value(), c.passes);
    EXPECT_EQ(history_versions(db), c.history);
  }
}

TEST(RunnerChecks, RefusesToApplyAMigrationWithoutSql) {
  TempDir dir;
  auto db = open_plain(dir / "memory.db");
  const std::vector<Migration> list = {migration("V1__one", "CREATE TABLE one (x);"),
                                       Migration::from_history(2, "two", 0, "")};
  auto pass = run_pass(db, list, settings(Target::latest(), Grouping::SingleTransaction));
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().to_string(), "migration V2__two has no SQL to apply");
  EXPECT_EQ(history_versions(db), std::vector<int32_t>{});
}

TEST(RunnerHistory, RecordsVersionNameTimeAndDecimalChecksum) {
  TempDir dir;
  auto db = open_plain(dir / "memory.db");
  const Migration one = migration("V1__one", "CREATE TABLE one (x);");
  const std::string before = rfc3339_utc(std::chrono::system_clock::now());
  ASSERT_TRUE(run_pass(db, std::vector{one}, settings(Target::latest(), Grouping::SingleTransaction)));
  const std::string after = rfc3339_utc(std::chrono::system_clock::now());

  auto statement = db.prepare(fmt::format("SELECT version, name, applied_on, checksum FROM {}", kHistory));
  ASSERT_TRUE(statement && statement->step().value());
  EXPECT_EQ(statement->column_int64(0).value(), 1);
  EXPECT_EQ(statement->column_text(1).value(), "one");
  const std::string applied_on = statement->column_text(2).value();
  EXPECT_LE(before, applied_on);  // fixed-width RFC 3339 texts sort in time order
  EXPECT_LE(applied_on, after);
  EXPECT_EQ(statement->column_text(3).value(), std::to_string(one.checksum()));
  EXPECT_FALSE(statement->step().value());
}

TEST(RunnerHistory, TableHasTheColumnsOtherBuildsRead) {
  TempDir dir;
  auto db = open_plain(dir / "memory.db");
  ASSERT_TRUE(run_pass(db, {}, settings(Target::latest(), Grouping::SingleTransaction)));
  auto columns = db.prepare(fmt::format("SELECT name, type, pk FROM pragma_table_info('{}') ORDER BY cid", kHistory));
  ASSERT_TRUE(columns);
  const std::vector<std::string> expected = {"version INT4 1", "name VARCHAR(255) 0", "applied_on VARCHAR(255) 0",
                                             "checksum VARCHAR(255) 0"};
  std::vector<std::string> actual;
  while (columns->step().value()) {
    actual.push_back(fmt::format("{} {} {}", columns->column_text(0).value(), columns->column_text(1).value(),
                                 columns->column_int64(2).value()));
  }
  EXPECT_EQ(actual, expected);
}

TEST(RunnerHistory, FailuresToCreateOrReadItNameTheStep) {
  struct Case {
    std::string damage;  // run on a database holding an empty history table
    std::string text;
  };
  const Case cases[] = {
      {fmt::format("INSERT INTO {} VALUES (1, 'one', '', 'abc')", kHistory),
       "`error getting applied migrations`, `conversion from SQL value failed: checksum abc`"},
      {fmt::format("INSERT INTO {} VALUES (1, 'one', '', '-1')", kHistory),
       "`error getting applied migrations`, `conversion from SQL value failed: checksum -1`"},
      {fmt::format("INSERT INTO {} VALUES (2147483648, 'big', '', '1')", kHistory),
       "`error getting applied migrations`, `integer value out of range: 2147483648`"},
      {fmt::format("INSERT INTO {} VALUES (1, NULL, '', '1')", kHistory),
       "`error getting applied migrations`, `invalid column type: 1`"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto db = open_plain(dir / "memory.db");
    ASSERT_TRUE(run_pass(db, {}, settings(Target::latest(), Grouping::SingleTransaction)));
    ASSERT_TRUE(db.execute_batch(c.damage));
    auto pass = run_pass(db, {}, settings(Target::latest(), Grouping::SingleTransaction));
    ASSERT_FALSE(pass);
    EXPECT_EQ(pass.error().to_string(), c.text);
  }

  TempDir dir;
  open_plain(dir / "memory.db");
  auto read_only = sqlite::Connection::open(dir / "memory.db", sqlite::kOpenReadOnly).value();
  auto pass = run_pass(read_only, {}, settings(Target::latest(), Grouping::SingleTransaction));
  ASSERT_FALSE(pass);
  EXPECT_EQ(pass.error().to_string(), "`error asserting migrations table`, `attempt to write a readonly database`");
}

}  // namespace
}  // namespace ombrix_memory::migration_runner
