#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/error.h"

struct sqlite3_stmt;

namespace ombrix_memory::sqlite {

using Blob = std::span<const uint8_t>;

// SQLite's storage classes, as a column value reports them.
enum class StorageClass { Integer, Real, Text, Blob, Null };

// A prepared statement. Binds are 1-based, columns 0-based as in SQLite.
// Column reads check the storage class: asking for an integer from a TEXT
// value is an InvalidColumnType error, never a silent conversion.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement();

  std::expected<void, SqliteError> bind(int index, int64_t value);
  std::expected<void, SqliteError> bind(int index, int value) { return bind(index, static_cast<int64_t>(value)); }
  std::expected<void, SqliteError> bind(int index, double value);
  std::expected<void, SqliteError> bind(int index, std::string_view text);
  std::expected<void, SqliteError> bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  std::expected<void, SqliteError> bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  std::expected<void, SqliteError> bind(int index, Blob blob);
  std::expected<void, SqliteError> bind(int index, std::nullptr_t);
  template <class T>
  std::expected<void, SqliteError> bind(int index, const std::optional<T>& value) {
    return value ? bind(index, *value) : bind(index, nullptr);
  }

  // Binds every parameter in order; the count must match the statement's.
  template <class... Args>
  std::expected<void, SqliteError> bind_all(const Args&... args) {
    if (static_cast<int>(sizeof...(Args)) != parameter_count()) {
      return std::unexpected(SqliteError::of(SqliteErrorKind::InvalidParameterCount));
    }
    std::expected<void, SqliteError> outcome;
    int index = 0;
    ((outcome = outcome ? bind(++index, args) : outcome), ...);
    return outcome;
  }

  // Advances to the next row: true when a row is ready, false when done.
  std::expected<bool, SqliteError> step();
  // Runs the statement to completion, failing with ExecuteReturnedRows if it yields a row.
  std::expected<void, SqliteError> execute();
  void reset();

  // The largest parameter index the statement uses (SQLite counts gaps: a
  // statement using only ?2 and ?3 has 3).
  int parameter_count() const;
  // Whether the statement uses the parameter at `index`; false for an index
  // that exists only because a higher one is used.
  bool uses_parameter(int index) const;
  int column_count() const;
  std::expected<int, SqliteError> column_index(std::string_view name) const;
  std::expected<StorageClass, SqliteError> column_class(int column) const;

  std::expected<int64_t, SqliteError> column_int64(int column) const;
  std::expected<std::optional<int64_t>, SqliteError> column_optional_int64(int column) const;
  std::expected<double, SqliteError> column_double(int column) const;
  std::expected<std::string, SqliteError> column_text(int column) const;
  std::expected<std::optional<std::string>, SqliteError> column_optional_text(int column) const;
  std::expected<std::vector<uint8_t>, SqliteError> column_blob(int column) const;

 private:
  friend class Connection;
  friend class CachedStatement;
  Statement(sqlite3_stmt* statement) : statement_(statement) {}
  SqliteError last_error(int code) const;
  std::expected<void, SqliteError> check_bind(int code) const;
  std::expected<void, SqliteError> require(int column, StorageClass wanted) const;

  sqlite3_stmt* statement_;
};

}  // namespace ombrix_memory::sqlite
