#include "ombrix_memory/event_log/write.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/due.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/memory_identity/stable_title.h"
#include "ombrix_memory/sanitize.h"
#include "ombrix_memory/search/grams/event_grams.h"
#include "ombrix_memory/thread/key.h"
#include "ombrix_memory/thread/store.h"

namespace ombrix_memory::event_log {
namespace {

std::optional<std::string> sanitised_title(const NewEvent& event) {
  if (!event.window_title) return std::nullopt;
  return sanitize::persist_body(*event.window_title).text;
}

// The hash to store for a sanitised text: recomputed only when hidden
// characters were stripped from it.
std::string stored_hash(const sanitize::Sanitized& sanitised, std::string_view given_hash) {
  return sanitised.hidden_removed > 0 ? content_hash(sanitised.text) : std::string(given_hash);
}

struct Sighting {
  int64_t id;
  int64_t ts;
};

// The newest row matching `sql` (which selects id and ts); none when there is none.
template <class... Args>
std::expected<std::optional<Sighting>, sqlite::SqliteError> newest(sqlite::Connection& db, std::string_view sql,
                                                                   const Args&... args) {
  return db.query_optional_row_cached(
      sql,
      [](const sqlite::Statement& row) -> std::expected<Sighting, sqlite::SqliteError> {
        const int64_t id = OMBRIX_TRY(row.column_int64(0));
        const int64_t ts = OMBRIX_TRY(row.column_int64(1));
        return Sighting{id, ts};
      },
      args...);
}

// The row an insert-or-touch should touch, if any. Only the screen lookup
// reports its failure: the others fall back to inserting. The thread lookup
// derives its key from the sanitised title, as the insert does: a key from the
// title as captured would never match a stored row whose title lost hidden
// characters or a secret, and every sighting would become a new row.
std::expected<std::optional<int64_t>, sqlite::SqliteError> row_to_touch(
    sqlite::Connection& db, const NewEvent& event, const std::optional<std::string>& title,
    std::string_view hash, std::optional<std::string_view> thread_hint) {
  if (thread_hint) {
    if (auto key = thread::thread_key(event.source, thread_hint, event.app_bundle_id, title)) {
      auto found = newest(db,
                          "SELECT id, ts FROM event_log WHERE content_hash = ?1 AND source = ?2 AND thread_key = ?3 "
                          "ORDER BY id DESC LIMIT 1",
                          hash, event.source, *key);
      if (!found || !*found) return std::optional<int64_t>();
      return (*found)->id;
    }
  }
  if (is_screen_source(event.source)) {
    // The unary plus keeps the planner on the content-hash index.
    auto found = OMBRIX_TRY(newest(db,
                                   "SELECT id, ts FROM event_log WHERE content_hash = ?1 AND +source = ?2 "
                                   "AND +app_bundle_id IS ?3 ORDER BY id DESC LIMIT 1",
                                   hash, event.source, event.app_bundle_id));
    // Recurring screen content starts a fresh row each local day.
    if (!found || due::local_date(found->ts) != due::local_date(event.ts)) return std::optional<int64_t>();
    return found->id;
  }
  auto found = newest(db, "SELECT id, ts FROM event_log WHERE content_hash = ?1 AND source = ?2 ORDER BY id DESC LIMIT 1",
                      hash, event.source);
  if (!found || !*found) return std::optional<int64_t>();
  return (*found)->id;
}

std::expected<int64_t, sqlite::SqliteError> insert_row(sqlite::Connection& db, const NewEvent& event,
                                                       const std::optional<std::string>& title, std::string_view body,
                                                       std::string_view hash,
                                                       std::optional<std::string_view> thread_hint) {
  const std::optional<std::string> key = thread::thread_key(event.source, thread_hint, event.app_bundle_id, title);
  const std::string window_key = title ? memory_identity::stable_title(*title) : std::string();
  OMBRIX_TRY(db.execute_cached(
      "INSERT INTO event_log (ts, source, kind, app_bundle_id, window_title, content, content_hash, last_seen_at, "
      "dwell_ms, display_id, window_bounds, thread_key, window_key) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?1, ?8, ?9, ?10, ?11, ?12)",
      event.ts, event.source, event.kind, event.app_bundle_id, title, body, hash, event.dwell_ms, event.display_id,
      event.window_bounds, key, window_key));
  const int64_t id = db.last_insert_rowid();
  if (key) {
    // A thread that misses one event is still a thread; the event row is what counts.
    static_cast<void>(thread::upsert_from_event(db, *key, event.source, title, event.ts));
  }
  // The insert trigger queued the id, so a failed write is caught up by gram maintenance.
  static_cast<void>(search::index_event_grams(db, id, title, body));
  return id;
}

}  // namespace

bool is_screen_source(std::string_view source) {
  return source == "capture" || source == "screen_ocr" || source == "screen_text";
}

PreparedBody prepare_body(const NewEvent& event) {
  sanitize::Sanitized sanitised = sanitize::persist_body(event.content);
  std::string hash = stored_hash(sanitised, event.content_hash);
  return PreparedBody{std::move(sanitised.text), std::move(hash)};
}

std::expected<int64_t, sqlite::SqliteError> insert_prepared(sqlite::Connection& db, const NewEvent& event,
                                                            std::string_view body, std::string_view hash,
                                                            std::optional<std::string_view> thread_hint) {
  return insert_row(db, event, sanitised_title(event), body, hash, thread_hint);
}

std::expected<int64_t, sqlite::SqliteError> insert_with_thread(sqlite::Connection& db, const NewEvent& event,
                                                               std::optional<std::string_view> thread_hint) {
  const PreparedBody prepared = prepare_body(event);
  return insert_prepared(db, event, prepared.body, prepared.hash, thread_hint);
}

std::expected<InsertOrTouch, sqlite::SqliteError> insert_or_touch_with_thread(
    sqlite::Connection& db, const NewEvent& event, std::optional<std::string_view> thread_hint) {
  const PreparedBody prepared = prepare_body(event);
  const std::optional<std::string> title = sanitised_title(event);
  auto existing = OMBRIX_TRY(row_to_touch(db, event, title, prepared.hash, thread_hint));
  if (existing) {
    auto times = OMBRIX_TRY(touch(db, *existing, event.ts, event.dwell_ms));
    return InsertOrTouch{*existing, true, times};
  }
  auto id = OMBRIX_TRY(insert_row(db, event, title, prepared.body, prepared.hash, thread_hint));
  return InsertOrTouch{id, false, std::nullopt};
}

std::expected<std::optional<RowTimes>, sqlite::SqliteError> touch(sqlite::Connection& db, int64_t id, int64_t ts,
                                                                  int64_t dwell_ms) {
  const auto read_times = [](const sqlite::Statement& row) -> std::expected<RowTimes, sqlite::SqliteError> {
    const int64_t last_seen_at = OMBRIX_TRY(row.column_int64(0));
    const int64_t dwell = OMBRIX_TRY(row.column_int64(1));
    return RowTimes{last_seen_at, dwell};
  };
  auto times = OMBRIX_TRY(db.query_optional_row_cached(
      "UPDATE event_log SET last_seen_at = max(last_seen_at, ?1), dwell_ms = dwell_ms + ?2 "
      "WHERE id = ?3 AND (?2 <> 0 OR last_seen_at < ?1) RETURNING last_seen_at, dwell_ms",
      read_times, ts, dwell_ms, id));
  if (!times) {
    times = OMBRIX_TRY(db.query_optional_row_cached("SELECT last_seen_at, dwell_ms FROM event_log WHERE id = ?1",
                                                    read_times, id));
    if (!times) return std::optional<RowTimes>();
  }
  // Best effort: the thread's span only lags until its next event.
  static_cast<void>(db.execute_cached(
      "UPDATE threads SET last_activity_at = max(last_activity_at, ?1), updated_at = max(updated_at, ?1) "
      "WHERE thread_key = (SELECT thread_key FROM event_log WHERE id = ?2) "
      "AND (last_activity_at < ?1 OR updated_at < ?1)",
      ts, id));
  return times;
}

std::expected<bool, sqlite::SqliteError> update_content_and_hash(sqlite::Connection& db, int64_t id,
                                                                 std::string_view content,
                                                                 std::string_view content_hash) {
  const sanitize::Sanitized sanitised = sanitize::persist_body(content);
  auto changed = OMBRIX_TRY(db.execute("UPDATE event_log SET content = ?1, content_hash = ?2 WHERE id = ?3",
                                       sanitised.text, stored_hash(sanitised, content_hash), id));
  return changed > 0;
}

}  // namespace ombrix_memory::event_log
