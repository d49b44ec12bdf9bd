#include "ombrix_memory/sqlite/error.h"

#include <fmt/format.h>
#include <sqlcipher/sqlite3.h>

#include <utility>

namespace ombrix_memory::sqlite {

SqliteError::SqliteError(SqliteErrorKind kind, int extended_code, std::string message, std::string sql,
                         int offset)
    : kind_(kind), extended_code_(extended_code), message_(std::move(message)), sql_(std::move(sql)),
      offset_(offset) {}

SqliteError SqliteError::failure(int extended_code, std::string message) {
  return SqliteError(SqliteErrorKind::Failure, extended_code, std::move(message), {}, -1);
}

SqliteError SqliteError::sql_input(int extended_code, std::string message, std::string sql, int offset) {
  return SqliteError(SqliteErrorKind::SqlInput, extended_code, std::move(message), std::move(sql), offset);
}

SqliteError SqliteError::of(SqliteErrorKind kind, std::string detail) {
  return SqliteError(kind, 0, std::move(detail), {}, -1);
}

namespace {

std::string_view kind_text(SqliteErrorKind kind) {
  switch (kind) {
    case SqliteErrorKind::Failure: return "sqlite failure";
    case SqliteErrorKind::FromSql: return "conversion from SQL value failed";
    case SqliteErrorKind::ExecuteReturnedRows: return "execute returned results";
    case SqliteErrorKind::QueryReturnedNoRows: return "query returned no rows";
    case SqliteErrorKind::InvalidColumnIndex: return "invalid column index";
    case SqliteErrorKind::InvalidColumnName: return "invalid column name";
    case SqliteErrorKind::InvalidColumnType: return "invalid column type";
    case SqliteErrorKind::StatementChangedRows: return "unexpected number of changed rows";
    case SqliteErrorKind::ToSql: return "conversion to SQL value failed";
    case SqliteErrorKind::SqlInput: return "SQL input error";
    case SqliteErrorKind::IntegralValueOutOfRange: return "integer value out of range";
    case SqliteErrorKind::InvalidUtf8: return "invalid UTF-8";
    case SqliteErrorKind::NulInText: return "text contains a NUL byte";
    case SqliteErrorKind::InvalidParameterName: return "invalid parameter name";
    case SqliteErrorKind::InvalidPath: return "invalid path";
    case SqliteErrorKind::InvalidParameterCount: return "wrong number of parameters";
    case SqliteErrorKind::InvalidQuery: return "query is not read-only or does not return the expected shape";
  }
  return "sqlite access error";
}

}  // namespace

std::string SqliteError::to_string() const {
  switch (kind_) {
    case SqliteErrorKind::Failure:
      return message_.empty() ? std::string(sqlite3_errstr(extended_code_)) : message_;
    case SqliteErrorKind::SqlInput:
      return fmt::format("{} in {} at offset {}", message_, sql_, offset_);
    default:
      return message_.empty() ? std::string(kind_text(kind_)) : fmt::format("{}: {}", kind_text(kind_), message_);
  }
}

FaultClass fault_class(const SqliteError& error) {
  switch (error.kind()) {
    case SqliteErrorKind::Failure:
      switch (error.primary_code()) {
        case SQLITE_PERM: return FaultClass::PermissionDenied;
        case SQLITE_ABORT: return FaultClass::Aborted;
        case SQLITE_BUSY: return FaultClass::Busy;
        case SQLITE_LOCKED: return FaultClass::Locked;
        case SQLITE_READONLY: return FaultClass::ReadOnly;
        case SQLITE_INTERRUPT: return FaultClass::Interrupted;
        case SQLITE_IOERR: return FaultClass::Io;
        case SQLITE_CORRUPT: return FaultClass::Corrupt;
        case SQLITE_FULL: return FaultClass::DiskFull;
        case SQLITE_CANTOPEN: return FaultClass::CannotOpen;
        case SQLITE_CONSTRAINT: return FaultClass::Constraint;
        case SQLITE_NOTADB: return FaultClass::NotADatabase;
        default: return FaultClass::Sqlite;
      }
    case SqliteErrorKind::FromSql: return FaultClass::FromSql;
    case SqliteErrorKind::ExecuteReturnedRows: return FaultClass::ExecuteReturnedRows;
    case SqliteErrorKind::QueryReturnedNoRows: return FaultClass::NoRows;
    case SqliteErrorKind::InvalidColumnIndex: return FaultClass::ColumnIndex;
    case SqliteErrorKind::InvalidColumnName: return FaultClass::ColumnName;
    case SqliteErrorKind::InvalidColumnType: return FaultClass::ColumnType;
    case SqliteErrorKind::StatementChangedRows: return FaultClass::ChangedRows;
    case SqliteErrorKind::ToSql: return FaultClass::ToSql;
    default: return FaultClass::Other;
  }
}

}  // namespace ombrix_memory::sqlite
