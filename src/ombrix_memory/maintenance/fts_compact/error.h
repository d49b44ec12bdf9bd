#pragma once

#include <string>
#include <utility>
#include <variant>

#include "ombrix_memory/fault_class.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::maintenance::fts_compact {

// A table the compaction does not touch; it names the table it was given.
struct RefusedTable {
  std::string name;
};

// What compaction fails with: the database's error, unchanged, or a refused table.
class Error {
 public:
  Error(sqlite::SqliteError error) : value_(std::move(error)) {}
  Error(RefusedTable refused) : value_(std::move(refused)) {}

  const sqlite::SqliteError* sqlite() const { return std::get_if<sqlite::SqliteError>(&value_); }
  const RefusedTable* refused() const { return std::get_if<RefusedTable>(&value_); }

  std::string to_string() const;

 private:
  std::variant<sqlite::SqliteError, RefusedTable> value_;
};

// The fault class health notes record: the database error's own, "other" for a refused table.
FaultClass fault_class(const Error& error);

}  // namespace ombrix_memory::maintenance::fts_compact
