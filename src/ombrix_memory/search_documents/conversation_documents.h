#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

// The documents of conversations: a thread's and a session's summary, a
// meeting's recap and its note, each spanning the activity it describes.
// Their text is partly a model's, so generated text that reads as an
// instruction to a model is refused or left out.
namespace ombrix_memory::search_documents {

// The summary under the thread's title ("Thread summary" without one), citing
// the thread's events. A thread not yet summarised has none; an
// instruction-shaped summary fails the build.
std::expected<BuildOutcome, SearchDocumentError> build_thread(sqlite::Connection& connection, int64_t id);
// As a thread's ("Session summary" without a title), citing the session and
// then its events; an open session spans up to its last change.
std::expected<BuildOutcome, SearchDocumentError> build_session(sqlite::Connection& connection, int64_t id);
// The summary, decisions and next actions under the meeting's title ("Meeting
// recap" without one), each instruction-shaped one left out, citing the
// session, the recap, the note and the transcript lines not excluded. Lists
// that are not JSON arrays, or nothing left to index, fail the build.
std::expected<BuildOutcome, SearchDocumentError> build_meeting_recap(sqlite::Connection& connection, int64_t id);
// The user's note as typed (never tested for instructions) under the
// meeting's title ("Meeting note" without one); a blank note has none.
std::expected<BuildOutcome, SearchDocumentError> build_session_note(sqlite::Connection& connection, int64_t id);

}  // namespace ombrix_memory::search_documents
