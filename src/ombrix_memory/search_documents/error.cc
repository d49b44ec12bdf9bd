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

}  // namespace ombrix_memory::search_documents
