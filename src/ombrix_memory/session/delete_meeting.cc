#include "ombrix_memory/session/delete_meeting.h"

#include <utility>
#include <vector>

#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/browser_provenance/session_link.h"
#include "ombrix_memory/search_documents/delete_canonical_event.h"

namespace ombrix_memory::session {

namespace {

std::expected<bool, sqlite::SqliteError> is_meeting_or_call(sqlite::Connection& connection, int64_t session_id) {
  auto count = connection.query_row(
      "SELECT count(*) FROM sessions WHERE id = ?1 AND kind IN ('meeting', 'call')",
      [](const sqlite::Statement& r) { return r.column_int64(0); }, session_id);
  if (!count) return std::unexpected(count.error());
  return *count > 0;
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
  auto deletable = is_meeting_or_call(connection, session_id);
  if (!deletable) return std::unexpected(deletable.error());
  if (!*deletable) return false;

  auto events = own_events(connection, session_id);
  if (!events) return std::unexpected(events.error());
  for (int64_t event_id : *events) {
    if (auto deleted = search_documents::delete_canonical_event_in(connection, event_id); !deleted) {
      return std::unexpected(deleted.error());
    }
  }
  if (auto unlinked = browser_provenance::unlink_session_in(connection, session_id); !unlinked) {
    return std::unexpected(unlinked.error());
  }
  // These reference the session without a delete action; the rest cascade with it.
  for (const char* sql : {"DELETE FROM session_notes WHERE session_id = ?1",
                          "DELETE FROM transcript_segments WHERE session_id = ?1",
                          "DELETE FROM meeting_recaps WHERE session_id = ?1",
                          "DELETE FROM session_speakers WHERE session_id = ?1", "DELETE FROM sessions WHERE id = ?1"}) {
    if (auto deleted = connection.execute(sql, session_id); !deleted) return std::unexpected(deleted.error());
  }
  return true;
}

std::expected<bool, browser_provenance::Error> delete_meeting(sqlite::Connection& connection, int64_t session_id) {
  auto scope = atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred);
  if (!scope) return std::unexpected(scope.error());
  auto deleted = delete_meeting_in(connection, session_id);
  if (!deleted || !*deleted) return deleted;  // the scope rolls back as it goes
  if (auto committed = std::move(*scope).commit(); !committed) return std::unexpected(committed.error());
  return true;
}

}  // namespace ombrix_memory::session
