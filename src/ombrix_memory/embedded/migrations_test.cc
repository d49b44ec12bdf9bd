#include "ombrix_memory/embedded/migrations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "ombrix_memory/embedded/sql_files.h"
#include "ombrix_memory/migrations.h"
#include "ombrix_memory/testing/encrypted_db.h"
#include "ombrix_memory/testing/migrate_to.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::embedded::migrations {
namespace {

std::vector<int32_t> sorted(std::vector<int32_t> versions) {
  std::ranges::sort(versions);
  return versions;
}

TEST(EmbeddedMigrationOrder, ListsEveryVersionFromOneTo136Once) {
  std::vector<int32_t> one_to_136(136);
  std::iota(one_to_136.begin(), one_to_136.end(), 1);
  EXPECT_EQ(sorted({kOrder.begin(), kOrder.end()}), one_to_136);
}

// A file missing from the order would silently never be applied.
TEST(EmbeddedMigrationOrder, HoldsExactlyTheVersionsOfTheMigrationFiles) {
  std::vector<int32_t> file_versions;
  for (const SqlFile& file : sql_files()) file_versions.push_back(file.version);
  EXPECT_EQ(sorted(file_versions), sorted({kOrder.begin(), kOrder.end()}));
}

TEST(EmbeddedMigrations, ListFollowsTheOrderAndTheRunnerUsesTheMemoryHistory) {
  std::vector<int32_t> expected;
  for (int32_t version : kOrder) {
    if (std::ranges::any_of(sql_files(), [&](const SqlFile& file) { return file.version == version; })) {
      expected.push_back(version);
    }
  }
  auto embedded = runner();
  ASSERT_TRUE(embedded) << embedded.error().to_string();
  std::vector<int32_t> listed;
  for (const auto& migration : embedded->migrations()) listed.push_back(migration.version());
  EXPECT_EQ(listed, expected);

  EXPECT_EQ(embedded->settings().history_table, kMigrationHistoryTable);
  EXPECT_EQ(embedded->settings().grouping, migration_runner::Grouping::TransactionPerStatement);
  EXPECT_TRUE(embedded->settings().checks.abort_divergent);
  EXPECT_TRUE(embedded->settings().checks.abort_missing);
  testing::TempDir dir;
  auto db = testing::open_encrypted(dir / "memory.db");
  auto ran = embedded->run(db);
  ASSERT_TRUE(ran) << ran.error().to_string();
  EXPECT_EQ(embedded->applied_migrations(db).value().size(), expected.size());
}

size_t history_rows(sqlite::Connection& db) {
  return migration_runner::applied_migrations(db, kMigrationHistoryTable).value().size();
}

TEST(EmbeddedSchema, NewEncryptedMemoryReachesTheLatestVersion) {
  testing::TempDir dir;
  auto db = testing::open_encrypted(dir / "memory.db");
  ASSERT_TRUE(migrate_and_check(db));
  EXPECT_EQ(schema_version(db).value(), std::optional<uint32_t>(136));
  EXPECT_EQ(history_rows(db), 136u);
  EXPECT_TRUE(migrate_and_check(db)) << "a second start applies nothing and still checks";
  EXPECT_EQ(history_rows(db), 136u);
}

TEST(EmbeddedSchema, MemoryStoppedAtAPassBoundaryCompletes) {
  for (int32_t stopped_at : {105, 119, 133}) {
    testing::TempDir dir;
    auto db = testing::open_encrypted(dir / "memory.db");
    testing::migrate_to(db, stopped_at);
    EXPECT_EQ(schema_version(db).value(), std::optional<uint32_t>(stopped_at));
    auto completed = migrate_and_check(db);
    ASSERT_TRUE(completed) << stopped_at << ": " << completed.error().to_string();
    EXPECT_EQ(schema_version(db).value(), std::optional<uint32_t>(136)) << stopped_at;
    EXPECT_EQ(history_rows(db), 136u) << stopped_at;
  }
}

}  // namespace
}  // namespace ombrix_memory::embedded::migrations
