#include "ombrix_memory/sqlite/connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ombrix_memory/testing/temp_dir.h"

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
  EXPECT_EQ(fault_class(no_row.error()), "no_rows");

  auto returned_rows = db.execute("SELECT 1");
  ASSERT_FALSE(returned_rows);
  EXPECT_EQ(fault_class(returned_rows.error()), "execute_returned_rows");

  auto wrong_count = db.execute("INSERT INTO t (n, s) VALUES (?, ?)", int64_t{1});
  ASSERT_FALSE(wrong_count);
  EXPECT_EQ(wrong_count.error().kind(), SqliteErrorKind::InvalidParameterCount);

  auto changed = db.execute("UPDATE t SET s = ? WHERE n = ?", std::string("eight"), int64_t{7});
  EXPECT_EQ(changed.value_or(-1), 1);
}

TEST_F(ConnectionTest, CompileErrorsCarryTheStatementExceptWhereItHoldsASecret) {
  auto plain = db.execute_batch("SELECT 1; SELEC 2");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().kind(), SqliteErrorKind::SqlInput);
  EXPECT_EQ(plain.error().to_string(), "near \"SELEC\": syntax error in  SELEC 2 at offset 1");
  EXPECT_EQ(fault_class(plain.error()), "other");

  auto secret = db.execute_secret_batch("SELEC 'hunter2hunter2'");
  ASSERT_FALSE(secret);
  EXPECT_EQ(secret.error().to_string().find("hunter2"), std::string::npos) << secret.error().to_string();
}

}  // namespace
}  // namespace ombrix_memory::sqlite
