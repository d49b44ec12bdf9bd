#include "ombrix_memory/sqlite/statement_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/temp_dir.h"

namespace ombrix_memory::sqlite {
namespace {

class StatementCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.execute_batch("CREATE TABLE t (n INTEGER); INSERT INTO t VALUES (1), (2);")); }

  Connection open() { return *Connection::open(dir / "t.db", kOpenReadWrite | kOpenCreate); }

  testing::TempDir dir;
  Connection db = open();
};

constexpr std::string_view kBoth = "SELECT n FROM t ORDER BY n";

std::optional<int64_t> next_n(Statement& statement) {
  auto row = statement.step();
  if (!row || !*row) return std::nullopt;
  return statement.column_optional_int64(0).value_or(std::nullopt);
}

TEST_F(StatementCacheTest, AReleasedStatementComesBackResetWithoutItsBindings) {
  {
    auto statement = db.prepare_cached(kBoth);
    ASSERT_TRUE(statement);
    EXPECT_EQ(next_n(*statement), 1);  // left in the middle of its rows
  }
  EXPECT_EQ(db.cached_statement_count(), 1u);
  {
    auto statement = db.prepare_cached(kBoth);
    ASSERT_TRUE(statement);
    EXPECT_EQ(db.cached_statement_count(), 0u) << "the idle statement is the one handed out";
    EXPECT_EQ(next_n(*statement), 1) << "it starts from the first row again";
  }

  {
    auto statement = db.prepare_cached("SELECT ?1");
    ASSERT_TRUE(statement && statement->bind_all(int64_t{5}));
    EXPECT_EQ(next_n(*statement), 5);
  }
  auto statement = db.prepare_cached("SELECT ?1");
  ASSERT_TRUE(statement);
  auto row = statement->step();
  ASSERT_TRUE(row && *row);
  EXPECT_EQ(statement->column_optional_int64(0).value(), std::nullopt) << "the earlier binding was cleared";
}

TEST_F(StatementCacheTest, TheSameTextInUseTwiceGetsTwoStatements) {
  auto outer = db.prepare_cached(kBoth);
  ASSERT_TRUE(outer);
  EXPECT_EQ(next_n(*outer), 1);
  {
    auto inner = db.prepare_cached(kBoth);
    ASSERT_TRUE(inner);
    EXPECT_EQ(next_n(*inner), 1);
    EXPECT_EQ(next_n(*inner), 2);
    EXPECT_EQ(next_n(*inner), std::nullopt);
  }
  EXPECT_EQ(next_n(*outer), 2) << "the outer read goes on where it was";
  EXPECT_EQ(db.cached_statement_count(), 1u);
  // The helpers borrow the idle one while `outer` is still held.
  auto rows = db.query_rows_cached(kBoth, [](const Statement& row) { return row.column_int64(0); });
  ASSERT_TRUE(rows);
  EXPECT_EQ(*rows, (std::vector<int64_t>{1, 2}));
  outer = std::move(*db.prepare_cached("SELECT 1"));  // releases the outer statement of kBoth
  EXPECT_EQ(db.cached_statement_count(), 1u) << "one idle statement per text";
}

TEST_F(StatementCacheTest, TheLeastRecentlyUsedStatementIsEvicted) {
  const auto text = [](int i) { return "SELECT " + std::to_string(i); };
  const auto use = [&](int i) {
    auto statement = db.prepare_cached(text(i));
    ASSERT_TRUE(statement);
    EXPECT_EQ(next_n(*statement), i);
  };
  const auto size = StatementCache::kCapacity;
  for (int i = 0; i < static_cast<int>(size); ++i) use(i);
  EXPECT_EQ(db.cached_statement_count(), size);
  use(0);  // now the most recently used
  use(static_cast<int>(size));
  EXPECT_EQ(db.cached_statement_count(), size);

  auto kept = db.prepare_cached(text(0));
  EXPECT_EQ(db.cached_statement_count(), size - 1) << "statement 0 was still cached";
  auto evicted = db.prepare_cached(text(1));
  ASSERT_TRUE(evicted);
  EXPECT_EQ(db.cached_statement_count(), size - 1) << "statement 1 was prepared anew";
  EXPECT_EQ(next_n(*evicted), 1);
}

TEST_F(StatementCacheTest, AFailedPrepareIsNotCached) {
  auto missing = db.prepare_cached("SELECT x FROM later");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message().find("no such table"), std::string::npos) << missing.error().to_string();
  EXPECT_EQ(db.cached_statement_count(), 0u);

  ASSERT_TRUE(db.execute_batch("CREATE TABLE later (x INTEGER); INSERT INTO later VALUES (9);"));
  auto found = db.query_row_cached("SELECT x FROM later", [](const Statement& row) { return row.column_int64(0); });
  ASSERT_TRUE(found) << found.error().to_string();
  EXPECT_EQ(*found, 9);
}

TEST_F(StatementCacheTest, StatementsOnLoanOutliveOrFollowTheirConnection) {
  auto held = db.prepare_cached(kBoth);
  ASSERT_TRUE(held);
  Connection moved = std::move(db);
  held = std::move(*moved.prepare_cached("SELECT 1"));
  EXPECT_EQ(moved.cached_statement_count(), 1u) << "released into the connection it moved to";

  // Released after its connection closed, a statement is finalized, not cached.
  auto other = open();
  std::optional<CachedStatement> outliving(std::move(*other.prepare_cached(kBoth)));
  EXPECT_EQ(next_n(*outliving), 1);
  other = open();
  outliving.reset();
  EXPECT_EQ(other.cached_statement_count(), 0u);
}

}  // namespace
}  // namespace ombrix_memory::sqlite
