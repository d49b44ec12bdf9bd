#include "ombrix_memory/session/writes.h"

#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/browser_provenance/session_link.h"
#include "ombrix_memory/sanitize.h"

namespace ombrix_memory::session {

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
  OMBRIX_TRY(connection.execute("UPDATE sessions SET summary = ?2, updated_at = ?3 WHERE id = ?1", session_id,
                                kept->text, now));
  return {};
}

std::expected<bool, sqlite::SqliteError> rename_meeting(sqlite::Connection& connection, int64_t session_id,
                                                        std::string_view title, int64_t now) {
  const sanitize::Sanitized stripped = sanitize::strip_hidden(title);
  auto updated = OMBRIX_TRY(connection.execute(
      "UPDATE sessions SET title = ?2, title_user_owned = 1, updated_at = ?3 WHERE id = ?1 AND kind = 'meeting'",
      session_id, stripped.text, now));
  return updated > 0;
}

}  // namespace ombrix_memory::session
