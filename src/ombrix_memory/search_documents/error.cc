#include "ombrix_memory/search_documents/error.h"

namespace ombrix_memory::search_documents {

std::string SearchDocumentError::to_string() const {
  if (const InvalidDocument* invalid = invalid_document()) return "invalid document: " + std::string(invalid->word);
  return "sqlite";
}

std::string SearchDocumentError::debug_string() const {
  if (const InvalidDocument* invalid = invalid_document()) return "InvalidDocument(" + std::string(invalid->word) + ")";
  return "Sqlite(" + sqlite()->to_string() + ")";
}

FaultClass fault_class(const SearchDocumentError& error) {
  if (const sqlite::SqliteError* database = error.sqlite()) return fault_class(*database);
  return FaultClass::ToSql;
}

}  // namespace ombrix_memory::search_documents
