#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ombrix_memory/fault_class.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search_documents {

// What the search-document projection fails with: the database's error, or a
// document (built or stored) that breaks the projection's rules.
class SearchDocumentError {
 public:
  // `word` is a fixed text of the program's naming the bad part ("confidence",
  // "source_id", ...), never text read from the memory.
  struct InvalidDocument {
    std::string_view word;
    friend bool operator==(const InvalidDocument&, const InvalidDocument&) = default;
  };

  SearchDocumentError(sqlite::SqliteError error) : value_(std::move(error)) {}  // NOLINT: errors propagate as they are
  SearchDocumentError(InvalidDocument error) : value_(error) {}                 // NOLINT: likewise

  static SearchDocumentError invalid(std::string_view word) { return InvalidDocument{word}; }

  const sqlite::SqliteError* sqlite() const { return std::get_if<sqlite::SqliteError>(&value_); }
  const InvalidDocument* invalid_document() const { return std::get_if<InvalidDocument>(&value_); }

  // "sqlite" (the database's error is reached through sqlite()), or
  // "invalid document: " followed by the word.
  std::string to_string() const;
  // The variant and what it carries, for test output and diagnostics:
  // "Sqlite(<the database error>)" or "InvalidDocument(<word>)".
  std::string debug_string() const;

 private:
  std::variant<sqlite::SqliteError, InvalidDocument> value_;
};

// The database's own class for its errors; a document that breaks the
// projection's rules is a value that could not be written: "to_sql".
FaultClass fault_class(const SearchDocumentError& error);

}  // namespace ombrix_memory::search_documents
