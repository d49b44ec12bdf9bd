#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/browser_provenance/error.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::session {

// Rows deleting one session removed, besides the session row itself.
struct DeletedSessionRows {
  int64_t notes = 0;
  int64_t transcript_segments = 0;
  int64_t recaps = 0;
  int64_t sessions = 0;  // 1 when the session row existed
};

// Deletes a session of any kind inside the caller's transaction: every event
// captured during it stays with no session (its provenance re-bound), and its
// notes, transcript, recap, speakers and the rows that cascade from it go.
// The events it wrote itself are the caller's to erase first. On an error the
// caller must roll back.
std::expected<DeletedSessionRows, browser_provenance::Error> delete_session_in(sqlite::Connection& connection,
                                                                               int64_t session_id);

// Deletes a meeting or call with everything that belongs to it, inside the
// caller's transaction: the events the meeting itself wrote are erased, every
// other event captured during it stays with no session (its provenance
// re-bound), and its notes, transcript, recap, speakers and the rows that
// cascade from it go. False, with nothing changed, for a focus session or an
// unknown id. On an error the caller must roll back.
std::expected<bool, browser_provenance::Error> delete_meeting_in(sqlite::Connection& connection, int64_t session_id);

// delete_meeting_in as one unit of its own: all of it or nothing.
std::expected<bool, browser_provenance::Error> delete_meeting(sqlite::Connection& connection, int64_t session_id);

}  // namespace ombrix_memory::session
