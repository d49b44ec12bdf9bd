#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ombrix_memory/fault_class.h"

namespace ombrix_memory::sqlite {

// What went wrong in the SQLite access layer. Health reports class faults by
// kind, so the kinds are part of the contract; see fault_class().
enum class SqliteErrorKind {
  Failure,                // an SQLite call failed; carries its result codes
  FromSql,                // a column value could not be converted to the requested type
  ExecuteReturnedRows,    // a statement expected to return no rows returned rows
  QueryReturnedNoRows,    // a query expected to return a row returned none
  InvalidColumnIndex,     // column index out of range
  InvalidColumnName,      // the statement has no column of that name
  InvalidColumnType,      // the column's storage class does not fit the requested type
  StatementChangedRows,   // a statement changed another number of rows than required
  ToSql,                  // a value could not be converted for binding
  SqlInput,               // SQLite failed to compile a statement and reported where
  IntegralValueOutOfRange,
  InvalidUtf8,
  NulInText,
  InvalidParameterName,
  InvalidPath,
  InvalidParameterCount,
  InvalidQuery,           // the answer does not have the expected shape
};

class SqliteError {
 public:
  // A failed SQLite call. `message` is SQLite's message, when it gave one.
  static SqliteError failure(int extended_code, std::string message);
  // A statement SQLite could not compile, with the byte offset it reported.
  static SqliteError sql_input(int extended_code, std::string message, std::string sql, int offset);
  // Any other kind; `detail` is shown in the text.
  static SqliteError of(SqliteErrorKind kind, std::string detail = {});

  SqliteErrorKind kind() const { return kind_; }
  // SQLite's extended result code for Failure and SqlInput, 0 otherwise.
  int extended_code() const { return extended_code_; }
  // The low 8 bits of the extended code.
  int primary_code() const { return extended_code_ & 0xff; }
  // SQLite's own message for Failure and SqlInput; the detail otherwise.
  const std::string& message() const { return message_; }

  std::string to_string() const;

 private:
  SqliteError(SqliteErrorKind kind, int extended_code, std::string message, std::string sql, int offset);

  SqliteErrorKind kind_;
  int extended_code_;
  std::string message_;
  std::string sql_;
  int offset_;
};

// The fault class health notes record for this error.
FaultClass fault_class(const SqliteError& error);

}  // namespace ombrix_memory::sqlite
