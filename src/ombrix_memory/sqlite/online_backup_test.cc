#include "ombrix_memory/sqlite/online_backup.h"

#include <gtest/gtest.h>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::sqlite {
namespace {

constexpr int kFlags = kOpenReadWrite | kOpenCreate;

int64_t count(Connection& db) {
  return *db.query_row("SELECT count(*) FROM t", [](const Statement& row) { return row.column_int64(0); });
}

class OnlineBackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        source.execute_batch("CREATE TABLE t (body TEXT);"
                             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                             "INSERT INTO t SELECT printf('%0300d', i) FROM n;"));
  }
  testing::TempDir dir;
  Connection source = *Connection::open(dir / "source.db", kFlags);
  Connection copy = *Connection::open(dir / "copy.db", kFlags);
};

TEST_F(OnlineBackupTest, CopiesEveryPageInSteps) {
  auto backup = OnlineBackup::start(copy, source);
  ASSERT_TRUE(backup);
  int steps = 0;
  for (;;) {
    auto progress = backup->step(2);
    ASSERT_TRUE(progress) << progress.error().to_string();
    ++steps;
    if (*progress == OnlineBackup::Progress::Done) break;
  }
  ASSERT_TRUE(std::move(*backup).finish());
  EXPECT_GT(steps, 2);
  EXPECT_EQ(count(copy), 200);
}

TEST_F(OnlineBackupTest, ABusySourceFailsOnlyTheStep) {
  ASSERT_TRUE(source.execute_batch("PRAGMA busy_timeout = 0"));
  Connection writer = *Connection::open(dir / "source.db", kFlags);
  ASSERT_TRUE(writer.execute_batch("BEGIN EXCLUSIVE"));
  auto backup = OnlineBackup::start(copy, source);
  ASSERT_TRUE(backup);
  auto busy = backup->step(-1);
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().primary_code(), 5);
  ASSERT_TRUE(writer.execute_batch("COMMIT"));
  EXPECT_EQ(backup->step(-1), OnlineBackup::Progress::Done);
  EXPECT_TRUE(std::move(*backup).finish());
  EXPECT_EQ(count(copy), 200);
}

TEST_F(OnlineBackupTest, ACopyIntoItselfCannotStart) {
  auto refused = OnlineBackup::start(source, source);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), SqliteErrorKind::Failure);
}

TEST_F(OnlineBackupTest, ACheckedCloseReportsAStatementStillInUse) {
  EXPECT_TRUE(std::move(copy).close_checked());
  auto held = source.prepare("SELECT body FROM t");
  ASSERT_TRUE(held && *held->step());
  auto closed = std::move(source).close_checked();
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().primary_code(), 5);
}

}  // namespace
}  // namespace ombrix_memory::sqlite
