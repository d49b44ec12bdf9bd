#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/statement.h"

namespace ombrix_memory::sqlite {

// Reads the columns of one row and keeps the first failure, so a row mapper
// can read every field and check once: a failed read answers an empty value.
class RowColumns {
 public:
  explicit RowColumns(const Statement& row) : row_(row) {}

  int64_t integer(int column) { return keep(row_.column_int64(column), int64_t{0}); }
  double real(int column) { return keep(row_.column_double(column), 0.0); }
  std::optional<int64_t> optional_integer(int column) {
    return keep(row_.column_optional_int64(column), std::optional<int64_t>());
  }
  std::string text(int column) { return keep(row_.column_text(column), std::string()); }
  std::optional<std::string> optional_text(int column) {
    return keep(row_.column_optional_text(column), std::optional<std::string>());
  }

  // The first failed read, if any.
  const std::optional<SqliteError>& error() const { return error_; }

  // `value`, built from this row's reads, or the first of them that failed.
  template <class T>
  std::expected<T, SqliteError> checked(T value) const {
    if (error_) return std::unexpected(*error_);
    return value;
  }

 private:
  template <class T>
  T keep(std::expected<T, SqliteError> value, T empty) {
    if (value) return std::move(*value);
    if (!error_) error_ = value.error();
    return empty;
  }

  const Statement& row_;
  std::optional<SqliteError> error_;
};

}  // namespace ombrix_memory::sqlite
