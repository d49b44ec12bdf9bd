#include "ombrix_memory/thread/reads.h"

#include <algorithm>
#include <utility>

#include "ombrix_base/try.h"

namespace ombrix_memory::thread {
namespace {

constexpr std::string_view kThreadRowColumns =
    "SELECT id, thread_key, source, title, last_activity_at, event_count FROM threads ";

std::expected<ThreadRow, sqlite::SqliteError> thread_row(const sqlite::Statement& row) {
  const int64_t id = OMBRIX_TRY(row.column_int64(0));
  std::string key = OMBRIX_TRY(row.column_text(1));
  std::string source = OMBRIX_TRY(row.column_text(2));
  std::optional<std::string> title = OMBRIX_TRY(row.column_optional_text(3));
  const int64_t last_activity_at = OMBRIX_TRY(row.column_int64(4));
  const int64_t event_count = OMBRIX_TRY(row.column_int64(5));
  return ThreadRow{id, std::move(key), std::move(source), std::move(title), last_activity_at, event_count};
}

}  // namespace

std::expected<std::vector<ThreadRow>, sqlite::SqliteError> recent(sqlite::Connection& db, int64_t limit) {
  return db.query_rows(std::string(kThreadRowColumns) + "ORDER BY last_activity_at DESC LIMIT ?1", thread_row, limit);
}

std::expected<std::vector<ThreadEvent>, sqlite::SqliteError> recent_events(sqlite::Connection& db,
                                                                           std::string_view thread_key,
                                                                           int64_t limit) {
  auto events = db.query_rows(
      "SELECT id, ts, content FROM event_log WHERE thread_key = ?1 ORDER BY ts DESC, id DESC LIMIT ?2",
      [](const sqlite::Statement& row) -> std::expected<ThreadEvent, sqlite::SqliteError> {
        const int64_t id = OMBRIX_TRY(row.column_int64(0));
        const int64_t ts = OMBRIX_TRY(row.column_int64(1));
        std::string content = OMBRIX_TRY(row.column_text(2));
        return ThreadEvent{id, ts, std::move(content)};
      },
      thread_key, limit);
  if (events) std::reverse(events->begin(), events->end());
  return events;
}

std::expected<std::vector<int64_t>, sqlite::SqliteError> recent_event_ids(sqlite::Connection& db,
                                                                          std::string_view thread_key,
                                                                          int64_t limit) {
  return db.query_rows(
      "SELECT id FROM event_log WHERE thread_key = ?1 ORDER BY ts DESC, id DESC LIMIT ?2",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, thread_key, limit);
}

std::expected<std::vector<ThreadRow>, sqlite::SqliteError> active_between(sqlite::Connection& db, int64_t from_ms,
                                                                          int64_t to_ms) {
  return db.query_rows(
      std::string(kThreadRowColumns) +
          "WHERE last_activity_at >= ?1 AND last_activity_at <= ?2 ORDER BY last_activity_at ASC, id ASC",
      thread_row, from_ms, to_ms);
}

std::expected<std::vector<ThreadEventText>, sqlite::SqliteError> event_texts(sqlite::Connection& db,
                                                                             std::string_view thread_key) {
  return db.query_rows(
      "SELECT id, content FROM event_log WHERE thread_key = ?1 ORDER BY ts ASC, id ASC",
      [](const sqlite::Statement& row) -> std::expected<ThreadEventText, sqlite::SqliteError> {
        const int64_t id = OMBRIX_TRY(row.column_int64(0));
        std::string content = OMBRIX_TRY(row.column_text(1));
        return ThreadEventText{id, std::move(content)};
      },
      thread_key);
}

std::expected<std::optional<std::string>, sqlite::SqliteError> get_summary(sqlite::Connection& db,
                                                                           std::string_view thread_key) {
  auto summaries = OMBRIX_TRY(db.query_rows(
      "SELECT summary FROM threads WHERE thread_key = ?1",
      [](const sqlite::Statement& row) { return row.column_optional_text(0); }, thread_key));
  if (summaries.empty()) return std::optional<std::string>();
  return std::move(summaries.front());
}

std::expected<std::map<std::string, int64_t>, sqlite::SqliteError> open_loop_counts(sqlite::Connection& db) {
  auto counts = OMBRIX_TRY(db.query_rows(
      "SELECT e.thread_key, count(DISTINCT l.id) FROM open_loops l "
      "JOIN state_provenance p ON p.state_table = 'open_loops' AND p.state_id = l.id "
      "JOIN event_log e ON e.id = p.event_id "
      "WHERE l.status = 'open' AND e.thread_key IS NOT NULL GROUP BY e.thread_key",
      [](const sqlite::Statement& row) -> std::expected<std::pair<std::string, int64_t>, sqlite::SqliteError> {
        std::string key = OMBRIX_TRY(row.column_text(0));
        const int64_t count = OMBRIX_TRY(row.column_int64(1));
        return std::pair{std::move(key), count};
      }));
  return std::map<std::string, int64_t>(counts.begin(), counts.end());
}

}  // namespace ombrix_memory::thread
