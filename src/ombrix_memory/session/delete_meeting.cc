#include "ombrix_memory/session/delete_meeting.h"

#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/browser_provenance/session_link.h"
#include "ombrix_memory/search_documents/delete_canonical_event.h"

namespace ombrix_memory::session {

namespace {

std::expected<bool, sqlite::SqliteError> is_meeting_or_call(sqlite::Connection& connection, int64_t session_id) {
  auto count = OMBRIX_TRY(connection.query_row(
      "SELECT count(*) FROM sessions WHERE id = ?1 AND kind IN ('meeting', 'call')",
      [](const sqlite::Statement& r) { return r.column_int64(0); }, session_id));
  return count > 0;
}

// The events the meeting wrote itself: its indexed transcript and tracked recap actions.
std::expected<std::vector<int64_t>, sqlite::SqliteError> own_events(sqlite::Connection& connection,
                                                                    int64_t session_id) {
  return connection.query_rows(
      "SELECT id FROM event_log WHERE session_id = ?1 AND source = 'meeting' ORDER BY id",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, session_id);
}

}  // namespace

std::expected<bool, browser_provenance::Error> delete_meeting_in(sqlite::Connection& connection, int64_t session_id) {
  auto deletable = OMBRIX_TRY(is_meeting_or_call(connection, session_id));
  if (!deletable) return false;

  auto events = OMBRIX_TRY(own_events(connection, session_id));
  for (int64_t event_id : events) {
    OMBRIX_TRY(search_documents::delete_canonical_event_in(connection, event_id));
  }
  OMBRIX_TRY(delete_session_in(connection, session_id));
  return true;
}

std::expected<DeletedSessionRows, browser_provenance::Error> delete_session_in(sqlite::Connection& connection,
                                                                               int64_t session_id) {
  OMBRIX_TRY(browser_provenance::unlink_session_in(connection, session_id));
  // These reference the session without a delete action; the rest cascade with it.
  DeletedSessionRows deleted;
  deleted.notes = OMBRIX_TRY(connection.execute("DELETE FROM session_notes WHERE session_id = ?1", session_id));
  deleted.transcript_segments =
      OMBRIX_TRY(connection.execute("DELETE FROM transcript_segments WHERE session_id = ?1", session_id));
  deleted.recaps = OMBRIX_TRY(connection.execute("DELETE FROM meeting_recaps WHERE session_id = ?1", session_id));
  OMBRIX_TRY(connection.execute("DELETE FROM session_speakers WHERE session_id = ?1", session_id));
  deleted.sessions = OMBRIX_TRY(connection.execute("DELETE FROM sessions WHERE id = ?1", session_id));
  return deleted;
}

std::expected<bool, browser_provenance::Error> delete_meeting(sqlite::Connection& connection, int64_t session_id) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  const bool deleted = OMBRIX_TRY(delete_meeting_in(connection, session_id));
  if (!deleted) return false;  // the scope rolls back as it goes
  OMBRIX_TRY(std::move(scope).commit());
  return true;
}

}  // namespace ombrix_memory::session
