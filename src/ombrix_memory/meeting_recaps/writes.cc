#include "ombrix_memory/meeting_recaps/writes.h"

#include <string>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/sanitize.h"
#include "ombrix_memory/search_documents/rebuild.h"

namespace ombrix_memory::meeting_recaps {

namespace {

std::string stripped(std::string_view text) { return sanitize::strip_hidden(text).text; }

std::optional<std::string> stripped(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return stripped(*text);
}

}  // namespace

std::expected<void, sqlite::SqliteError> save(sqlite::Connection& connection, int64_t session_id,
                                              const GeneratedMinutes& minutes, int64_t now) {
  auto summary = sanitize::persist_generated(minutes.summary);
  OMBRIX_TRY(connection.execute(
      "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, sections, model, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) "
      "ON CONFLICT (session_id) DO UPDATE SET summary = COALESCE(NULLIF(?2, ''), summary), decisions = ?3, "
      "next_actions = ?4, sections = ?5, evidence = NULL, model = ?6, created_at = ?7 "
      "WHERE meeting_recaps.edited_at IS NULL",
      session_id, summary ? summary->text : std::string(), stripped(minutes.decisions), stripped(minutes.next_actions),
      stripped(minutes.sections), minutes.model, now));
  return project_recap(connection, session_id, now);
}

std::expected<void, sqlite::SqliteError> save_with_evidence(sqlite::Connection& connection, int64_t session_id,
                                                            const GeneratedMinutes& minutes, std::string_view evidence,
                                                            int64_t now) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  OMBRIX_TRY(save(connection, session_id, minutes, now));
  OMBRIX_TRY(connection.execute("UPDATE meeting_recaps SET evidence = ?2 WHERE session_id = ?1 AND edited_at IS NULL",
                                session_id, stripped(evidence)));
  OMBRIX_TRY(project_recap(connection, session_id, now));
  return std::move(scope).commit();
}

std::expected<void, sqlite::SqliteError> edit(sqlite::Connection& connection, int64_t session_id,
                                              const MinutesEdit& change, int64_t now) {
  auto updated = OMBRIX_TRY(connection.execute(
      "UPDATE meeting_recaps SET summary = COALESCE(?2, summary), decisions = COALESCE(?3, decisions), "
      "next_actions = COALESCE(?4, next_actions), evidence = NULL, edited_at = ?5, created_at = ?5 "
      "WHERE session_id = ?1",
      session_id, change.summary, change.decisions, change.next_actions, now));
  if (updated > 0) return project_recap(connection, session_id, now);
  OMBRIX_TRY(connection.execute(
      "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, sections, model, created_at, "
      "edited_at) VALUES (?1, COALESCE(?2, ''), COALESCE(?3, '[]'), COALESCE(?4, '[]'), NULL, 'user', ?5, ?5)",
      session_id, change.summary, change.decisions, change.next_actions, now));
  return project_recap(connection, session_id, now);
}

std::expected<void, sqlite::SqliteError> project_recap(sqlite::Connection& connection, int64_t session_id,
                                                       int64_t now) {
  const int64_t recap = OMBRIX_TRY(connection.query_row_cached(
      "SELECT id FROM meeting_recaps WHERE session_id = ?1",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, session_id));
  search_documents::project_source_after_write(
      connection, search_documents::SourceRef::of(search_documents::SourceRef::MeetingRecap, recap), now);
  return {};
}

}  // namespace ombrix_memory::meeting_recaps
