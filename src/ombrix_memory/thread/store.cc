#include "ombrix_memory/thread/store.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/sanitize.h"
#include "ombrix_memory/search_documents/rebuild.h"

namespace ombrix_memory::thread {

std::expected<int64_t, sqlite::SqliteError> upsert_from_event(sqlite::Connection& db, std::string_view thread_key,
                                                              std::string_view source,
                                                              std::optional<std::string_view> window_title,
                                                              int64_t event_ts) {
  OMBRIX_TRY(db.execute_cached(
      "INSERT INTO threads (thread_key, source, title, first_activity_at, last_activity_at, event_count, salience, "
      "confidence, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?4, 1, 0.0, 0.5, ?4, ?4) "
      "ON CONFLICT(thread_key) DO UPDATE SET "
      "last_activity_at = max(last_activity_at, excluded.last_activity_at), "
      "first_activity_at = min(first_activity_at, excluded.first_activity_at), "
      "event_count = event_count + 1, title = COALESCE(title, excluded.title), updated_at = excluded.updated_at",
      thread_key, source, window_title, event_ts));
  return db.query_row_cached(
      "SELECT id FROM threads WHERE thread_key = ?1", [](const sqlite::Statement& row) { return row.column_int64(0); },
      thread_key);
}

std::expected<void, sqlite::SqliteError> set_summary(sqlite::Connection& db, std::string_view thread_key,
                                                     std::string_view summary, int64_t now_ms) {
  const std::optional<sanitize::Sanitized> stored = sanitize::persist_generated(summary);
  if (!stored) return {};
  const int64_t changed = OMBRIX_TRY(db.execute(
      "UPDATE threads SET summary = ?1, updated_at = ?2 WHERE thread_key = ?3", stored->text, now_ms, thread_key));
  if (changed == 0) return {};
  const int64_t id = OMBRIX_TRY(db.query_row_cached(
      "SELECT id FROM threads WHERE thread_key = ?1", [](const sqlite::Statement& row) { return row.column_int64(0); },
      thread_key));
  search_documents::project_source_after_write(
      db, search_documents::SourceRef::of(search_documents::SourceRef::Thread, id), now_ms);
  return {};
}

}  // namespace ombrix_memory::thread
