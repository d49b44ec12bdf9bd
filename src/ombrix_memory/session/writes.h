#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/browser_provenance/error.h"
#include "ombrix_memory/session/session.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::session {

// Opens a session (ended_at stays NULL) and answers its id. Its creation and
// update times are its start, not the time of the call. A kind other than
// meeting, call or focus fails on the table's CHECK.
std::expected<int64_t, sqlite::SqliteError> open_with(sqlite::Connection& connection, const NewSession& session,
                                                      bool in_person);

// Links the event to the session and re-binds its browser provenance, as one
// unit: its own transaction at top level, a savepoint inside the caller's.
// A provenance that no longer verifies is refused and nothing changes.
std::expected<void, browser_provenance::Error> attach_event(sqlite::Connection& connection, int64_t session_id,
                                                            int64_t event_id);

// Stores the dream cycle's summary of the session and brings the session's
// search document in line (a failure there is left to the journal). Model
// output shaped like an instruction is not stored (and counted); the call
// still succeeds. An unknown session is a silent success.
std::expected<void, sqlite::SqliteError> set_summary(sqlite::Connection& connection, int64_t session_id,
                                                     std::string_view summary, int64_t now);

// Gives a meeting the user's own title (hidden characters stripped, nothing
// redacted) and marks the title as the user's, so generated titles no longer
// replace it. False for calls, focus sessions and unknown ids. The search
// documents that carry the title (the session's, its recap's and its note's)
// are rebuilt; one whose rebuild fails stays withheld until a later pass.
std::expected<bool, sqlite::SqliteError> rename_meeting(sqlite::Connection& connection, int64_t session_id,
                                                        std::string_view title, int64_t now);

}  // namespace ombrix_memory::session
