#include "ombrix_memory/session_notes.h"

#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/search_documents/rebuild.h"

namespace ombrix_memory::session_notes {

std::expected<std::optional<std::string>, sqlite::SqliteError> get(sqlite::Connection& connection, int64_t session_id) {
  return connection.query_optional_row(
      "SELECT body FROM session_notes WHERE session_id = ?1",
      [](const sqlite::Statement& row) { return row.column_text(0); }, session_id);
}

std::expected<void, sqlite::SqliteError> save(sqlite::Connection& connection, int64_t session_id, std::string_view body,
                                              int64_t now) {
  OMBRIX_TRY(
      connection.execute("INSERT INTO session_notes (session_id, body, updated_at) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT (session_id) DO UPDATE SET body = ?2, updated_at = ?3",
                         session_id, body, now));
  const int64_t id = OMBRIX_TRY(connection.query_row_cached(
      "SELECT id FROM session_notes WHERE session_id = ?1",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, session_id));
  search_documents::project_source_after_write(
      connection, search_documents::SourceRef::of(search_documents::SourceRef::SessionNote, id), now);
  return {};
}

}  // namespace ombrix_memory::session_notes
