#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

// The documents of conversations: a thread's and a session's summary, a
// meeting's recap and its notes.
namespace ombrix_memory::search_documents {

std::expected<BuildOutcome, SearchDocumentError> build_thread(sqlite::Connection& connection, int64_t id);
std::expected<BuildOutcome, SearchDocumentError> build_session(sqlite::Connection& connection, int64_t id);
std::expected<BuildOutcome, SearchDocumentError> build_meeting_recap(sqlite::Connection& connection, int64_t id);
std::expected<BuildOutcome, SearchDocumentError> build_session_note(sqlite::Connection& connection, int64_t id);

}  // namespace ombrix_memory::search_documents
