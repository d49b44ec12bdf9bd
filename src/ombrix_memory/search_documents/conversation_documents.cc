#include "ombrix_memory/search_documents/conversation_documents.h"

// Until these kinds are built, their sources keep whatever they have pending,
// so a document written earlier is never served after its source changed.
namespace ombrix_memory::search_documents {

std::expected<BuildOutcome, SearchDocumentError> build_thread(sqlite::Connection&, int64_t) {
  return BuildOutcome::NoBuilder{};
}

std::expected<BuildOutcome, SearchDocumentError> build_session(sqlite::Connection&, int64_t) {
  return BuildOutcome::NoBuilder{};
}

std::expected<BuildOutcome, SearchDocumentError> build_meeting_recap(sqlite::Connection&, int64_t) {
  return BuildOutcome::NoBuilder{};
}

std::expected<BuildOutcome, SearchDocumentError> build_session_note(sqlite::Connection&, int64_t) {
  return BuildOutcome::NoBuilder{};
}

}  // namespace ombrix_memory::search_documents
