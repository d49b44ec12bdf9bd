#include "ombrix_memory/search_documents/digest_documents.h"

// Until these kinds are built, their sources keep whatever they have pending,
// so a document written earlier is never served after its source changed.
namespace ombrix_memory::search_documents {

std::expected<BuildOutcome, SearchDocumentError> build_brief(sqlite::Connection&, std::string_view) {
  return BuildOutcome::NoBuilder{};
}

std::expected<BuildOutcome, SearchDocumentError> build_lesson(sqlite::Connection&, int64_t) {
  return BuildOutcome::NoBuilder{};
}

std::expected<BuildOutcome, SearchDocumentError> build_period_summary(sqlite::Connection&, int64_t) {
  return BuildOutcome::NoBuilder{};
}

}  // namespace ombrix_memory::search_documents
