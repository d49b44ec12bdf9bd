#include "ombrix_memory/sqlite/statement.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

#include "ombrix_base/try.h"

namespace ombrix_memory::sqlite {

Statement::Statement(Statement&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(statement_);
    statement_ = std::exchange(other.statement_, nullptr);
  }
  return *this;
}

Statement::~Statement() { sqlite3_finalize(statement_); }

SqliteError Statement::last_error(int code) const {
  sqlite3* db = sqlite3_db_handle(statement_);
  return SqliteError::failure(sqlite3_extended_errcode(db) != 0 ? sqlite3_extended_errcode(db) : code,
                              sqlite3_errmsg(db));
}

std::expected<void, SqliteError> Statement::check_bind(int code) const {
  if (code == SQLITE_OK) return {};
  if (code == SQLITE_RANGE) return std::unexpected(SqliteError::of(SqliteErrorKind::InvalidParameterCount));
  return std::unexpected(last_error(code));
}

std::expected<void, SqliteError> Statement::bind(int index, int64_t value) {
  return check_bind(sqlite3_bind_int64(statement_, index, value));
}

std::expected<void, SqliteError> Statement::bind(int index, double value) {
  return check_bind(sqlite3_bind_double(statement_, index, value));
}

std::expected<void, SqliteError> Statement::bind(int index, std::string_view text) {
  return check_bind(
      sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

std::expected<void, SqliteError> Statement::bind(int index, Blob blob) {
  return check_bind(sqlite3_bind_blob64(statement_, index, blob.data(), blob.size(), SQLITE_TRANSIENT));
}

std::expected<void, SqliteError> Statement::bind(int index, std::nullptr_t) {
  return check_bind(sqlite3_bind_null(statement_, index));
}

std::expected<bool, SqliteError> Statement::step() {
  switch (int code = sqlite3_step(statement_)) {
    case SQLITE_ROW: return true;
    case SQLITE_DONE: return false;
    default: return std::unexpected(last_error(code));
  }
}

std::expected<void, SqliteError> Statement::execute() {
  auto row = OMBRIX_TRY(step());
  if (row) return std::unexpected(SqliteError::of(SqliteErrorKind::ExecuteReturnedRows));
  return {};
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

int Statement::parameter_count() const { return sqlite3_bind_parameter_count(statement_); }

bool Statement::uses_parameter(int index) const {
  // Numbered and named parameters have a name; a gap below a higher number has none.
  return sqlite3_bind_parameter_name(statement_, index) != nullptr;
}

int Statement::column_count() const { return sqlite3_column_count(statement_); }

std::expected<int, SqliteError> Statement::column_index(std::string_view name) const {
  for (int i = 0; i < column_count(); ++i) {
    if (const char* column = sqlite3_column_name(statement_, i); column != nullptr && name == column) return i;
  }
  return std::unexpected(SqliteError::of(SqliteErrorKind::InvalidColumnName, std::string(name)));
}

std::expected<StorageClass, SqliteError> Statement::column_class(int column) const {
  if (column < 0 || column >= sqlite3_data_count(statement_)) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::InvalidColumnIndex, std::to_string(column)));
  }
  switch (sqlite3_column_type(statement_, column)) {
    case SQLITE_INTEGER: return StorageClass::Integer;
    case SQLITE_FLOAT: return StorageClass::Real;
    case SQLITE_TEXT: return StorageClass::Text;
    case SQLITE_BLOB: return StorageClass::Blob;
    default: return StorageClass::Null;
  }
}

std::expected<void, SqliteError> Statement::require(int column, StorageClass wanted) const {
  auto actual = OMBRIX_TRY(column_class(column));
  if (actual != wanted) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::InvalidColumnType, std::to_string(column)));
  }
  return {};
}

std::expected<int64_t, SqliteError> Statement::column_int64(int column) const {
  OMBRIX_TRY(require(column, StorageClass::Integer));
  return sqlite3_column_int64(statement_, column);
}

std::expected<std::optional<int64_t>, SqliteError> Statement::column_optional_int64(int column) const {
  auto actual = OMBRIX_TRY(column_class(column));
  if (actual == StorageClass::Null) return std::optional<int64_t>();
  return column_int64(column);
}

std::expected<double, SqliteError> Statement::column_double(int column) const {
  auto actual = OMBRIX_TRY(column_class(column));
  if (actual != StorageClass::Real && actual != StorageClass::Integer) {
    return std::unexpected(SqliteError::of(SqliteErrorKind::InvalidColumnType, std::to_string(column)));
  }
  return sqlite3_column_double(statement_, column);
}

std::expected<std::string, SqliteError> Statement::column_text(int column) const {
  OMBRIX_TRY(require(column, StorageClass::Text));
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
  return std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement_, column)));
}

std::expected<std::optional<std::string>, SqliteError> Statement::column_optional_text(int column) const {
  auto actual = OMBRIX_TRY(column_class(column));
  if (actual == StorageClass::Null) return std::optional<std::string>();
  return column_text(column);
}

std::expected<std::vector<uint8_t>, SqliteError> Statement::column_blob(int column) const {
  OMBRIX_TRY(require(column, StorageClass::Blob));
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(statement_, column));
  return std::vector<uint8_t>(bytes, bytes + sqlite3_column_bytes(statement_, column));
}

}  // namespace ombrix_memory::sqlite
