#include "ombrix_memory/session/writes.h"

#include <optional>
#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/browser_provenance/session_link.h"
#include "ombrix_memory/sanitize.h"
#include "ombrix_memory/search_documents/rebuild.h"

namespace ombrix_memory::session {

namespace {

using search_documents::SourceRef;

// The id of the session's one recap or note (`sql` reads it), if it has one.
std::expected<std::optional<int64_t>, sqlite::SqliteError> meeting_document_row(sqlite::Connection& connection,
                                                                                std::string_view sql,
                                                                                int64_t session_id) {
  return connection.query_optional_row_cached(
      sql, [](const sqlite::Statement& row) { return row.column_int64(0); }, session_id);
}

// Refreshes the document of a source that carries the meeting's title. The
// rename's triggers journaled only the session, so this source is journaled
// first: a rebuild that fails then leaves its document withheld rather than
// served under the old title.
std::expected<void, sqlite::SqliteError> project_titled(sqlite::Connection& connection, const SourceRef& source,
                                                        int64_t now) {
  OMBRIX_TRY(search_documents::mark_dirty_unless_pending(connection, source, now));
  search_documents::project_source_after_write(connection, source, now);
  return {};
}

}  // namespace

std::expected<int64_t, sqlite::SqliteError> open_with(sqlite::Connection& connection, const NewSession& session,
                                                      bool in_person) {
  OMBRIX_TRY(connection.execute(
      "INSERT INTO sessions (kind, started_at, title, app_bundle_id, calendar_occurrence_id, confidence, "
      "provenance, in_person, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?2, ?2)",
      session.kind, session.started_at, session.title, session.app_bundle_id, session.calendar_occurrence_id,
      session.confidence, session.provenance, int64_t{in_person ? 1 : 0}));
  return connection.last_insert_rowid();
}

std::expected<void, browser_provenance::Error> attach_event(sqlite::Connection& connection, int64_t session_id,
                                                            int64_t event_id) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  OMBRIX_TRY(browser_provenance::set_session_link_in(connection, event_id, session_id));
  OMBRIX_TRY(std::move(scope).commit());
  return {};
}

std::expected<void, sqlite::SqliteError> set_summary(sqlite::Connection& connection, int64_t session_id,
                                                     std::string_view summary, int64_t now) {
  auto kept = sanitize::persist_generated(summary);
  if (!kept) return {};
  const int64_t changed = OMBRIX_TRY(connection.execute(
      "UPDATE sessions SET summary = ?2, updated_at = ?3 WHERE id = ?1", session_id, kept->text, now));
  if (changed > 0)
    search_documents::project_source_after_write(connection, SourceRef::of(SourceRef::Session, session_id), now);
  return {};
}

std::expected<bool, sqlite::SqliteError> rename_meeting(sqlite::Connection& connection, int64_t session_id,
                                                        std::string_view title, int64_t now) {
  const sanitize::Sanitized stripped = sanitize::strip_hidden(title);
  auto updated = OMBRIX_TRY(connection.execute(
      "UPDATE sessions SET title = ?2, title_user_owned = 1, updated_at = ?3 WHERE id = ?1 AND kind = 'meeting'",
      session_id, stripped.text, now));
  if (updated == 0) return false;
  search_documents::project_source_after_write(connection, SourceRef::of(SourceRef::Session, session_id), now);
  // The recap's and the note's documents carry the meeting's title too.
  const std::optional<int64_t> recap =
      OMBRIX_TRY(meeting_document_row(connection, "SELECT id FROM meeting_recaps WHERE session_id = ?1", session_id));
  if (recap) OMBRIX_TRY(project_titled(connection, SourceRef::of(SourceRef::MeetingRecap, *recap), now));
  const std::optional<int64_t> note =
      OMBRIX_TRY(meeting_document_row(connection, "SELECT id FROM session_notes WHERE session_id = ?1", session_id));
  if (note) OMBRIX_TRY(project_titled(connection, SourceRef::of(SourceRef::SessionNote, *note), now));
  return true;
}

}  // namespace ombrix_memory::session
