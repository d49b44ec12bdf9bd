#include "ombrix_memory/search_documents/build.h"

#include "ombrix_memory/search_documents/conversation_documents.h"
#include "ombrix_memory/search_documents/digest_documents.h"
#include "ombrix_memory/search_documents/state_documents.h"

namespace ombrix_memory::search_documents {

std::expected<BuildOutcome, SearchDocumentError> build_source(sqlite::Connection& connection, const SourceRef& source) {
  const int64_t id = source.id();
  switch (source.variant()) {
    case SourceRef::Person: return build_person(connection, id);
    case SourceRef::Project: return build_project(connection, id);
    case SourceRef::Commitment: return build_commitment(connection, id);
    case SourceRef::OpenLoop: return build_open_loop(connection, id);
    case SourceRef::Thread: return build_thread(connection, id);
    case SourceRef::Session: return build_session(connection, id);
    case SourceRef::MeetingRecap: return build_meeting_recap(connection, id);
    case SourceRef::SessionNote: return build_session_note(connection, id);
    case SourceRef::Brief: return build_brief(connection, source.date());
    case SourceRef::Lesson: return build_lesson(connection, id);
    case SourceRef::PeriodSummary: return build_period_summary(connection, id);
  }
  return BuildOutcome::Missing{};
}

}  // namespace ombrix_memory::search_documents
