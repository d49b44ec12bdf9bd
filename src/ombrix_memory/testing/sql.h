#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/migrations.h"
#include "ombrix_memory/sqlite/connection.h"

// Helpers for tests that drive the memory schema with SQL. The ones that answer
// a value report a failed query without stopping the test and answer a
// placeholder, so the test's own expectations still run and show what else is wrong.
namespace ombrix_memory::testing {

// One statement, with its parameters bound.
template <class... Args>
void run(sqlite::Connection& db, std::string_view sql, const Args&... args) {
  auto done = db.execute(sql, args...);
  ASSERT_TRUE(done) << sql << ": " << done.error().to_string();
}

// Every statement of `sql`, for setups that are easier to read as one script.
inline void run_batch(sqlite::Connection& db, std::string_view sql) {
  auto done = db.execute_batch(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().to_string();
}

// The extended result code of a statement that must fail, or 0 when it succeeded.
template <class... Args>
int refusal_code(sqlite::Connection& db, std::string_view sql, const Args&... args) {
  auto done = db.execute(sql, args...);
  return done ? 0 : done.error().extended_code();
}

// The first column of the first row; -1 when the query failed.
template <class... Args>
int64_t scalar_int(sqlite::Connection& db, std::string_view sql, const Args&... args) {
  auto value = db.query_row(sql, [](const sqlite::Statement& row) { return row.column_int64(0); }, args...);
  EXPECT_TRUE(value) << sql << ": " << (value ? "" : value.error().to_string());
  return value.value_or(-1);
}

// The first column of the first row; "<null>" for NULL, so that comparing with
// an expected string still tells NULL apart from any text.
template <class... Args>
std::string scalar_text(sqlite::Connection& db, std::string_view sql, const Args&... args) {
  auto value = db.query_row(sql, [](const sqlite::Statement& row) { return row.column_optional_text(0); }, args...);
  EXPECT_TRUE(value) << sql << ": " << (value ? "" : value.error().to_string());
  return value ? value->value_or("<null>") : "<error>";
}

template <class... Args>
std::optional<std::string> scalar_optional_text(sqlite::Connection& db, std::string_view sql, const Args&... args) {
  auto value = db.query_row(sql, [](const sqlite::Statement& row) { return row.column_optional_text(0); }, args...);
  EXPECT_TRUE(value) << sql << ": " << (value ? "" : value.error().to_string());
  return value.value_or(std::nullopt);
}

// The first column of every row: integers in decimal, NULL as "<null>", the rest
// as text (reals excepted), so that a test can compare whole result sets as strings.
inline std::vector<std::string> column_texts(sqlite::Connection& db, std::string_view sql) {
  std::vector<std::string> out;
  auto statement = db.prepare(sql);
  EXPECT_TRUE(statement) << sql << ": " << statement.error().to_string();
  if (!statement) return out;
  while (true) {
    auto row = statement->step();
    EXPECT_TRUE(row) << sql << ": " << row.error().to_string();
    if (!row || !*row) break;
    if (auto integer = statement->column_optional_int64(0)) {
      out.push_back(integer->has_value() ? std::to_string(**integer) : "<null>");
    } else {
      out.push_back(statement->column_text(0).value_or("<not text>"));
    }
  }
  return out;
}

// Brings a database at any earlier version up to the current schema.
inline void migrate_rest(sqlite::Connection& db) {
  auto done = migrate_and_check(db);
  ASSERT_TRUE(done) << done.error().to_string();
}

}  // namespace ombrix_memory::testing
