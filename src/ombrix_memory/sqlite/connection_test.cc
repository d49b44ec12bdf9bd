#include "ombrix_memory/sqlite/connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/testing/temp_dir.h"
#include "ombrix_memory/testing/working_folder.h"

namespace ombrix_memory::sqlite {
namespace {

class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.execute_batch(
        "CREATE TABLE t (n INTEGER, s TEXT, r REAL, b BLOB);"
        "INSERT INTO t VALUES (7, 'seven', 7.5, x'0102'), (NULL, NULL, NULL, NULL);"));
  }
  testing::TempDir dir;
  Connection db = *Connection::open(dir / "t.db", kOpenReadWrite | kOpenCreate);
};

TEST_F(ConnectionTest, ColumnReadsCheckIndexAndStorageClass) {
  auto statement = db.prepare("SELECT n, s, r, b FROM t ORDER BY n IS NULL");
  ASSERT_TRUE(statement && *statement->step());
  EXPECT_EQ(*statement->column_int64(0), 7);
  EXPECT_EQ(*statement->column_text(1), "seven");
  EXPECT_EQ(*statement->column_double(2), 7.5);
  EXPECT_EQ(*statement->column_blob(3), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(*statement->column_index("r"), 2);

  struct Case {
    std::string name;
    std::function<std::expected<void, SqliteError>()> read;
    SqliteErrorKind kind;
  };
  auto discard = [](auto result) -> std::expected<void, SqliteError> {
    if (!result) return std::unexpected(result.error());
    return {};
  };
  const Case cases[] = {
      {"integer from text", [&] { return discard(statement->column_int64(1)); }, SqliteErrorKind::InvalidColumnType},
      {"text from integer", [&] { return discard(statement->column_text(0)); }, SqliteErrorKind::InvalidColumnType},
      {"index past the end", [&] { return discard(statement->column_int64(4)); }, SqliteErrorKind::InvalidColumnIndex},
      {"negative index", [&] { return discard(statement->column_text(-1)); }, SqliteErrorKind::InvalidColumnIndex},
      {"unknown name", [&] { return discard(statement->column_index("missing")); }, SqliteErrorKind::InvalidColumnName},
  };
  for (const auto& c : cases) {
    auto outcome = c.read();
    ASSERT_FALSE(outcome) << c.name;
    EXPECT_EQ(outcome.error().kind(), c.kind) << c.name;
  }

  ASSERT_TRUE(*statement->step());
  EXPECT_EQ(*statement->column_optional_int64(0), std::nullopt);
  EXPECT_EQ(*statement->column_optional_text(1), std::nullopt);
  EXPECT_FALSE(statement->column_int64(0));
}

TEST_F(ConnectionTest, StatementShapeErrors) {
  auto no_row = db.query_row("SELECT n FROM t WHERE n = ?", [](const Statement& row) { return row.column_int64(0); },
                             int64_t{99});
  ASSERT_FALSE(no_row);
  EXPECT_EQ(fault_class_text(fault_class(no_row.error())), "no_rows");

  auto returned_rows = db.execute("SELECT 1");
  ASSERT_FALSE(returned_rows);
  EXPECT_EQ(fault_class_text(fault_class(returned_rows.error())), "execute_returned_rows");

  auto wrong_count = db.execute("INSERT INTO t (n, s) VALUES (?, ?)", int64_t{1});
  ASSERT_FALSE(wrong_count);
  EXPECT_EQ(wrong_count.error().kind(), SqliteErrorKind::InvalidParameterCount);

  auto changed = db.execute("UPDATE t SET s = ? WHERE n = ?", std::string("eight"), int64_t{7});
  EXPECT_EQ(changed.value_or(-1), 1);
}

TEST_F(ConnectionTest, AGapBelowANumberedParameterCountsButIsNotUsed) {
  auto statement = db.prepare("SELECT n FROM t WHERE n = ?3 OR s = ?2");
  ASSERT_TRUE(statement);
  EXPECT_EQ(statement->parameter_count(), 3);
  EXPECT_FALSE(statement->uses_parameter(1));
  EXPECT_TRUE(statement->uses_parameter(2));
  EXPECT_TRUE(statement->uses_parameter(3));
  EXPECT_FALSE(statement->uses_parameter(4));
}

TEST_F(ConnectionTest, QueryRowsMapsEveryRowInOrder) {
  ASSERT_TRUE(db.execute_batch("INSERT INTO t (n, s) VALUES (1, 'one'), (2, 'two'), (3, NULL);"));
  auto pair_row = [](const Statement& row) -> std::expected<std::pair<int64_t, std::string>, SqliteError> {
    RowColumns columns(row);
    std::pair<int64_t, std::string> out{columns.integer(0), columns.optional_text(1).value_or("-")};
    if (columns.error()) return std::unexpected(*columns.error());
    return out;
  };
  auto rows =
      db.query_rows("SELECT n, s FROM t WHERE n BETWEEN ?1 AND ?2 ORDER BY n DESC", pair_row, int64_t{1}, int64_t{3});
  ASSERT_TRUE(rows) << rows.error().to_string();
  EXPECT_EQ(*rows, (std::vector<std::pair<int64_t, std::string>>{{3, "-"}, {2, "two"}, {1, "one"}}));

  auto none = db.query_rows("SELECT n, s FROM t WHERE n > ?1", pair_row, int64_t{99});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  // A statement bound by hand, as for an IN list built to the size of its input.
  auto statement = db.prepare("SELECT n FROM t WHERE n IN (?, ?) ORDER BY n");
  ASSERT_TRUE(statement);
  ASSERT_TRUE(statement->bind(1, int64_t{3}) && statement->bind(2, int64_t{7}));
  auto collected = collect_rows(*statement, [](const Statement& row) { return row.column_int64(0); });
  ASSERT_TRUE(collected);
  EXPECT_EQ(*collected, (std::vector<int64_t>{3, 7}));
}

TEST_F(ConnectionTest, QueryOptionalRowAnswersNothingForNoRowAndKeepsEveryOtherError) {
  auto read = [](const Statement& row) { return row.column_int64(0); };
  for (bool cached : {false, true}) {
    auto query = [&](std::string_view sql, int64_t n) {
      return cached ? db.query_optional_row_cached(sql, read, n) : db.query_optional_row(sql, read, n);
    };
    auto found = query("SELECT n FROM t WHERE n = ?", 7);
    ASSERT_TRUE(found) << found.error().to_string();
    EXPECT_EQ(*found, 7);
    auto missing = query("SELECT n FROM t WHERE n = ?", 8);
    ASSERT_TRUE(missing) << missing.error().to_string();
    EXPECT_EQ(*missing, std::nullopt);
    auto unreadable = query("SELECT s FROM t WHERE n = ?", 7);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().kind(), SqliteErrorKind::InvalidColumnType);
    auto broken = query("SELECT n FROM missing_table WHERE n = ?", 7);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().kind(), SqliteErrorKind::Failure);
  }
}

TEST_F(ConnectionTest, QueryRowsFailsWholeOnTheFirstBadRow) {
  ASSERT_TRUE(db.execute_batch("INSERT INTO t (n, s) VALUES (1, '1'), (2, 'two'), (3, '3');"));
  int mapped = 0;
  auto unreadable = db.query_rows("SELECT n, s FROM t WHERE n <= 3 ORDER BY n", [&](const Statement& row) {
    ++mapped;
    return row.column_int64(row.column_int64(0).value() == 2 ? 1 : 0);
  });
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind(), SqliteErrorKind::InvalidColumnType);
  EXPECT_EQ(mapped, 2) << "no row is read after the failing one";

  // The engine fails on the second row: abs() of the smallest integer overflows.
  auto failed_step = db.query_rows(
      "SELECT CASE WHEN n = 2 THEN abs(-9223372036854775807 - 1) ELSE n END FROM t WHERE n <= 3 ORDER BY n",
      [](const Statement& row) { return row.column_int64(0); });
  ASSERT_FALSE(failed_step);
  EXPECT_EQ(failed_step.error().kind(), SqliteErrorKind::Failure);
  EXPECT_NE(failed_step.error().message().find("integer overflow"), std::string::npos)
      << failed_step.error().to_string();
}

TEST_F(ConnectionTest, QueryRowsReportsPrepareAndBindErrors) {
  auto read = [](const Statement& row) { return row.column_int64(0); };
  struct Case {
    std::string name;
    std::expected<std::vector<int64_t>, SqliteError> outcome;
    SqliteErrorKind kind;
  };
  const Case cases[] = {
      {"too few arguments", db.query_rows("SELECT n FROM t WHERE n = ?1 OR n = ?2", read, int64_t{7}),
       SqliteErrorKind::InvalidParameterCount},
      {"too many arguments", db.query_rows("SELECT n FROM t", read, int64_t{7}),
       SqliteErrorKind::InvalidParameterCount},
      {"statement does not compile", db.query_rows("SELEC n FROM t", read), SqliteErrorKind::SqlInput},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.outcome) << c.name;
    EXPECT_EQ(c.outcome.error().kind(), c.kind) << c.name;
  }
}

TEST_F(ConnectionTest, CompileErrorsCarryTheStatementExceptWhereItHoldsASecret) {
  auto plain = db.execute_batch("SELECT 1; SELEC 2");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind(), SqliteErrorKind::SqlInput);
  EXPECT_EQ(plain.error().to_string(), "near \"SELEC\": syntax error in  SELEC 2 at offset 1");
  EXPECT_EQ(fault_class_text(fault_class(plain.error())), "other");

  auto secret = db.execute_secret_batch("SELEC 'hunter2hunter2'");
  ASSERT_FALSE(secret);
  EXPECT_EQ(secret.error().to_string().find("hunter2"), std::string::npos) << secret.error().to_string();
}

// A memory path names a file even where it reads like a URI: an in-memory
// database or another file in its place would take every write and keep none.
// Written with the URI flag, as the memory is opened, and read back without it.
TEST(ConnectionOpen, APathOpensExactlyThatFileWithOrWithoutTheUriFlag) {
  testing::TempDir dir;
  const std::string odd_folder = "file:we?ird #folder %41 x";
  std::filesystem::create_directory(dir / odd_folder);
  std::filesystem::create_directory(dir / "we?ird #folder %41 x");
  const testing::WorkingFolder here(dir.path());

  const std::filesystem::path paths[] = {
      "memory.db",
      "file:probe.db?mode=memory",
      "file:%41.db",
      "file:a#b.db",
      ":memory:",
      std::filesystem::path(odd_folder) / "memory.db",
      dir / "we?ird #folder %41 x" / "memory.db",
      "/" + (dir / "double slash.db").string(),
  };
  for (const auto& path : paths) {
    {
      auto written = Connection::open(path, kOpenReadWrite | kOpenCreate | kOpenUri | kOpenNoMutex);
      ASSERT_TRUE(written) << path << ": " << written.error().to_string();
      ASSERT_TRUE(written->execute_batch("CREATE TABLE t (x); INSERT INTO t VALUES (42);")) << path;
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
    auto reread = Connection::open(path, kOpenReadOnly);
    ASSERT_TRUE(reread) << path;
    auto x = reread->query_row("SELECT x FROM t", [](const Statement& row) { return row.column_int64(0); });
    EXPECT_EQ(x.value_or(0), 42) << path;
  }
}

}  // namespace
}  // namespace ombrix_memory::sqlite
