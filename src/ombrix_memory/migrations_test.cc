#include "ombrix_memory/migrations.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/migration_runner/runner.h"
#include "ombrix_memory/migration_runner/siphash13.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrations.h"
#include "ombrix_memory/testing/plain_db.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory {
namespace {

using migration_runner::Migration;
using testing::has_table;
using testing::migration;
using testing::open_plain;
using testing::TempDir;

// One tiny migration per version, V<n>__table_<n> creating t<n>, listed in
// `order`. The `failing` one also inserts into a table that does not exist.
std::vector<Migration> tiny_migrations(std::initializer_list<int32_t> order, int32_t failing = 0) {
  std::vector<Migration> list;
  for (int32_t version : order) {
    std::string sql = fmt::format("CREATE TABLE t{} (x);\n", version);
    if (version == failing) sql += "INSERT INTO missing VALUES (1);\n";
    list.push_back(migration(fmt::format("V{}__table_{}", version, version), std::move(sql)));
  }
  return list;
}

std::vector<Migration> history(sqlite::Connection& connection) {
  return migration_runner::applied_migrations(connection, kMigrationHistoryTable).value();
}

std::vector<int32_t> history_versions(sqlite::Connection& connection) {
  return testing::applied_versions(connection, kMigrationHistoryTable);
}

int64_t schema_object_count(sqlite::Connection& connection) {
  return connection
      .query_row("SELECT count(*) FROM sqlite_master", [](const sqlite::Statement& row) { return row.column_int64(0); })
      .value();
}

// The runner as an earlier build would have run it, whatever line endings its SQL had.
void apply_as_earlier_build(sqlite::Connection& connection, const std::vector<Migration>& list) {
  auto pass = migration_runner::run_pass(connection, list,
                                         {.history_table = std::string(kMigrationHistoryTable),
                                          .target = migration_runner::Target::latest(),
                                          .grouping = migration_runner::Grouping::SingleTransaction,
                                          .checks = {}});
  ASSERT_TRUE(pass) << pass.error().to_string();
}

TEST(MigrateAndCheck, BringsAnEmptyDatabaseToTheLastVersionOnce) {
  TempDir dir;
  auto db = open_plain(dir / "memory.db");
  const auto list = tiny_migrations({3, 1, 5, 2, 4});
  ASSERT_TRUE(migrate_and_check(db, list));
  EXPECT_EQ(history_versions(db), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  for (int version = 1; version <= 5; ++version) EXPECT_TRUE(has_table(db, fmt::format("t{}", version)));
  EXPECT_EQ(schema_version(db).value(), 5u);

  const std::vector<Migration> first = history(db);
  ASSERT_TRUE(migrate_and_check(db, list));
  const std::vector<Migration> second = history(db);
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_TRUE(second[i].same_as(first[i]));
    EXPECT_EQ(second[i].applied_on(), first[i].applied_on());
  }
}

TEST(MigrateAndCheck, AppliesOnlyWhatALaterBuildAdds) {
  TempDir dir;
  auto db = open_plain(dir / "memory.db");
  ASSERT_TRUE(migrate_and_check(db, tiny_migrations({2, 1})));
  ASSERT_TRUE(migrate_and_check(db, tiny_migrations({3, 1, 5, 2, 4})));
  EXPECT_EQ(history_versions(db), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST(MigrateAndCheck, FailedMigrationUndoesItsOwnPassAndKeepsEarlierOnes) {
  struct Case {
    std::initializer_list<int32_t> order;
    int32_t failing;
    std::vector<int32_t> history;
  };
  const Case cases[] = {
      {{3, 1, 5, 2, 4}, 5, {1, 2, 3}},  // passes 1-3 and 4-5
      {{3, 1, 5, 2, 4}, 4, {1, 2, 3}},
      {{3, 1, 5, 2, 4}, 2, {}},
      {{1, 2, 3, 4, 5}, 4, {1, 2, 3}},  // one pass per migration
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto db = open_plain(dir / "memory.db");
    auto migrated = migrate_and_check(db, tiny_migrations(c.order, c.failing));
    ASSERT_FALSE(migrated);
    EXPECT_EQ(migrated.error().to_string(), "migration: `error applying migrations`, `no such table: missing`");
    EXPECT_EQ(history_versions(db), c.history) << "failing V" << c.failing;
    for (int32_t version = 1; version <= 5; ++version) {
      const bool applied = std::ranges::find(c.history, version) != c.history.end();
      EXPECT_EQ(has_table(db, fmt::format("t{}", version)), applied) << "t" << version;
    }
    EXPECT_TRUE(db.is_autocommit());
  }
}

TEST(MigrateAndCheck, HistoryDisagreeingWithTheListFailsAndAppliesNothing) {
  struct Case {
    std::vector<Migration> applied_before;
    std::vector<Migration> list;
    std::string text;
  };
  const Case cases[] = {
      {tiny_migrations({1, 3}), tiny_migrations({1, 2, 3}),
       "migration: migration V2__table_2 is missing from the filesystem"},
      {tiny_migrations({1, 2, 9}), tiny_migrations({2, 1}),
       "migration: migration V9__table_9 is missing from the filesystem"},
      {{migration("V1__table_1", "CREATE TABLE t1 (x, y);\n")},
       tiny_migrations({1, 2}),
       "migration: applied migration V1__table_1 is different than filesystem one V1__table_1"},
      {{migration("V1__first", "CREATE TABLE t1 (x);\n")},
       tiny_migrations({1, 2}),
       "migration: applied migration V1__first is different than filesystem one V1__table_1"},
      {{},
       {migration("V1__table_1", "CREATE TABLE t1 (x);\n"), migration("V1__again", "CREATE TABLE t2 (x);\n")},
       "migration: migration V1__again is repeated, migration versions must be unique"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto db = open_plain(dir / "memory.db");
    apply_as_earlier_build(db, c.applied_before);
    const std::vector<int32_t> history_before = history_versions(db);
    const int64_t objects_before = schema_object_count(db);
    auto migrated = migrate_and_check(db, c.list);
    ASSERT_FALSE(migrated);
    EXPECT_EQ(migrated.error().to_string(), c.text);
    EXPECT_EQ(fault_class_text(fault_class(migrated.error())), "migration");
    EXPECT_EQ(history_versions(db), history_before);
    EXPECT_EQ(schema_object_count(db), objects_before);
  }
}

TEST(MigrateAndCheck, AcceptsAHistoryWrittenFromEitherLineEnding) {
  constexpr std::string_view kLf = "CREATE TABLE t1 (x);\nCREATE TABLE u1 (y);\n";
  constexpr std::string_view kCrLf = "CREATE TABLE t1 (x);\r\nCREATE TABLE u1 (y);\r\n";
  struct Case {
    std::string_view history_sql;
    std::string_view build_sql;
  };
  const Case cases[] = {{kCrLf, kLf}, {kCrLf, kCrLf}, {kLf, kCrLf}, {kLf, kLf}};
  for (const auto& c : cases) {
    TempDir dir;
    auto db = open_plain(dir / "memory.db");
    const Migration earlier = migration("V1__one", std::string(c.history_sql));
    apply_as_earlier_build(db, {earlier});
    const std::vector<Migration> list = {migration("V1__one", std::string(c.build_sql)),
                                         migration("V2__two", "CREATE TABLE t2 (x);\r\nCREATE TABLE u2 (y);\r\n")};

    auto migrated = migrate_and_check(db, list);
    ASSERT_TRUE(migrated) << migrated.error().to_string();
    const std::vector<Migration> rows = history(db);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].same_as(earlier));
    EXPECT_TRUE(rows[1].same_as(migration("V2__two", "CREATE TABLE t2 (x);\nCREATE TABLE u2 (y);\n")));
  }
}

TEST(MigrateAndCheck, RecordsTheChecksumOfNameVersionAndSqlBytes) {
  TempDir dir;
  auto db = open_plain(dir / "memory.db");
  const std::string sql = "CREATE TABLE t (x);\n";
  ASSERT_TRUE(migrate_and_check(db, std::vector{migration("V16909060__init", sql)}));

  std::vector<uint8_t> layout = {'i', 'n', 'i', 't', 0xff, 0x04, 0x03, 0x02, 0x01};  // 16909060 is 0x01020304
  layout.insert(layout.end(), sql.begin(), sql.end());
  layout.push_back(0xff);
  migration_runner::SipHash13 hash(migration_runner::SipHash13::Key{});
  hash.write(layout);
  auto recorded = db.query_row("SELECT checksum FROM schema_migration_history WHERE version = 16909060",
                               [](const sqlite::Statement& row) { return row.column_text(0); });
  EXPECT_EQ(recorded.value(), std::to_string(hash.finish()));
}

TEST(MigrateAndCheck, EntryWithoutSqlIsAHistoryMismatchBeforeAnythingIsTouched) {
  TempDir dir;
  auto db = open_plain(dir / "memory.db");
  auto list = tiny_migrations({1});
  list.push_back(Migration::from_history(2, "table_2", 0, ""));
  auto migrated = migrate_and_check(db, list);
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().to_string(), "migration history does not match this build at V2; memory left unchanged");
  EXPECT_FALSE(has_table(db, std::string(kMigrationHistoryTable)));
}

TEST(MigrateAndCheck, ReportsTheFirstLineOfAFailedQuickCheck) {
  TempDir dir;
  {
    auto db = open_plain(dir / "memory.db");
    ASSERT_TRUE(migrate_and_check(db, tiny_migrations({1})));
    // A NULL under a NOT NULL column is a fault quick_check reports as a row, not as an error.
    ASSERT_TRUE(
        db.execute_batch("INSERT INTO t1 VALUES (NULL);"
                         "PRAGMA writable_schema = ON;"
                         "UPDATE sqlite_master SET sql = 'CREATE TABLE t1 (x NOT NULL)' WHERE name = 't1';"
                         "PRAGMA writable_schema = OFF;"));
  }
  auto db = open_plain(dir / "memory.db");
  auto migrated = migrate_and_check(db, tiny_migrations({1}));
  ASSERT_FALSE(migrated);
  EXPECT_EQ(migrated.error().to_string(), "integrity check failed: NULL value in t1.x");
  EXPECT_EQ(fault_class_text(fault_class(migrated.error())), "integrity");
}

TEST(MigrateAndCheck, MigratesAKeyedDatabase) {
  TempDir dir;
  {
    auto db = testing::open_encrypted(dir / "memory.db");
    auto migrated = migrate_and_check(db, tiny_migrations({3, 1, 5, 2, 4}));
    ASSERT_TRUE(migrated) << migrated.error().to_string();
  }
  auto reopened = testing::open_encrypted(dir / "memory.db");
  EXPECT_EQ(schema_version(reopened).value(), 5u);
  auto without_key = open_plain(dir / "memory.db");
  auto unreadable = schema_version(without_key);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(fault_class_text(fault_class(unreadable.error())), "not_a_database");
}

TEST(MigrateAndCheck, RunsTheEmbeddedMigrations) {
  TempDir dir;
  auto db = testing::open_encrypted(dir / "memory.db");
  auto migrated = migrate_and_check(db);
  ASSERT_TRUE(migrated) << migrated.error().to_string();
  EXPECT_TRUE(migration_history_table_exists(db).value());
}

constexpr std::string_view kHistoryTableSql =
    "CREATE TABLE schema_migration_history (version INT4 PRIMARY KEY, name VARCHAR(255), "
    "applied_on VARCHAR(255), checksum VARCHAR(255));";

std::string with_history(std::string_view versions) {
  return fmt::format("{} INSERT INTO schema_migration_history (version) VALUES {};", kHistoryTableSql, versions);
}

TEST(SchemaVersion, AnswersFromTheHistoryTableAndRejectsWhatIsNotOne) {
  // A failure as its text and fault class.
  struct Failure {
    std::string text;
    std::string_view fault;
  };
  struct Case {
    std::string setup;
    std::expected<bool, Failure> exists;
    std::expected<std::optional<uint32_t>, Failure> version;
  };
  const auto unreadable = [](std::string_view what) {
    return std::unexpected(Failure{
        fmt::format("migration history is unreadable; memory left unchanged: schema_migration_history is a {}", what),
        "migration"});
  };
  const auto out_of_range = [](std::string_view value) {
    return std::unexpected(Failure{fmt::format("sqlite: integer value out of range: {}", value), "other"});
  };
  const Case cases[] = {
      {"", false, std::nullopt},
      {std::string(kHistoryTableSql), true, std::nullopt},
      {with_history("(1), (7), (3)"), true, 7u},
      {with_history("(4294967295)"), true, 4294967295u},
      {with_history("(-1)"), true, out_of_range("-1")},
      {with_history("(4294967296)"), true, out_of_range("4294967296")},
      {fmt::format("{} CREATE TRIGGER schema_migration_history AFTER INSERT ON schema_migration_history BEGIN "
                   "SELECT 1; END; INSERT INTO schema_migration_history (version) VALUES (2);",
                   kHistoryTableSql),
       true, 2u},
      {"CREATE VIEW schema_migration_history AS SELECT 1 AS version;", unreadable("view"), unreadable("view")},
      {"CREATE VIEW schema_migration_history AS SELECT 1 AS other;", unreadable("view"), unreadable("view")},
      {"CREATE TABLE t (x); CREATE INDEX schema_migration_history ON t (x);", unreadable("index"), unreadable("index")},
      {"CREATE TABLE t (x); CREATE TRIGGER schema_migration_history AFTER INSERT ON t BEGIN SELECT 1; END;",
       unreadable("trigger"), unreadable("trigger")},
  };
  const auto expect_failure = [](const MemoryError& error, const Failure& failure, const std::string& setup) {
    EXPECT_EQ(error.to_string(), failure.text) << setup;
    EXPECT_EQ(fault_class_text(fault_class(error)), failure.fault) << setup;
  };
  for (const auto& c : cases) {
    TempDir dir;
    auto db = open_plain(dir / "memory.db");
    ASSERT_TRUE(db.execute_batch(c.setup)) << c.setup;

    auto exists = migration_history_table_exists(db);
    ASSERT_EQ(exists.has_value(), c.exists.has_value()) << c.setup;
    if (exists) {
      EXPECT_EQ(*exists, *c.exists) << c.setup;
    } else {
      expect_failure(exists.error(), c.exists.error(), c.setup);
    }

    auto version = schema_version(db);
    ASSERT_EQ(version.has_value(), c.version.has_value()) << c.setup;
    if (version) {
      EXPECT_EQ(*version, *c.version) << c.setup;
    } else {
      expect_failure(version.error(), c.version.error(), c.setup);
    }
  }
}

}  // namespace
}  // namespace ombrix_memory
