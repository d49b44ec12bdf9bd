#include "ombrix_memory/thread/reads.h"

#include <algorithm>
#include <utility>

namespace ombrix_memory::thread {
namespace {

constexpr std::string_view kThreadRowColumns =
    "SELECT id, thread_key, source, title, last_activity_at, event_count FROM threads ";

std::expected<ThreadRow, sqlite::SqliteError> thread_row(const sqlite::Statement& row) {
  auto id = row.column_int64(0);
  auto key = row.column_text(1);
  auto source = row.column_text(2);
  auto title = row.column_optional_text(3);
  auto last_activity_at = row.column_int64(4);
  auto event_count = row.column_int64(5);
  if (!id) return std::unexpected(id.error());
  if (!key) return std::unexpected(key.error());
  if (!source) return std::unexpected(source.error());
  if (!title) return std::unexpected(title.error());
  if (!last_activity_at) return std::unexpected(last_activity_at.error());
  if (!event_count) return std::unexpected(event_count.error());
  return ThreadRow{*id, std::move(*key), std::move(*source), std::move(*title), *last_activity_at, *event_count};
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
        auto id = row.column_int64(0);
        auto ts = row.column_int64(1);
        auto content = row.column_text(2);
        if (!id) return std::unexpected(id.error());
        if (!ts) return std::unexpected(ts.error());
        if (!content) return std::unexpected(content.error());
        return ThreadEvent{*id, *ts, std::move(*content)};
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
        auto id = row.column_int64(0);
        auto content = row.column_text(1);
        if (!id) return std::unexpected(id.error());
        if (!content) return std::unexpected(content.error());
        return ThreadEventText{*id, std::move(*content)};
      },
      thread_key);
}

std::expected<std::optional<std::string>, sqlite::SqliteError> get_summary(sqlite::Connection& db,
                                                                           std::string_view thread_key) {
  auto summaries = db.query_rows(
      "SELECT summary FROM threads WHERE thread_key = ?1",
      [](const sqlite::Statement& row) { return row.column_optional_text(0); }, thread_key);
  if (!summaries) return std::unexpected(summaries.error());
  if (summaries->empty()) return std::optional<std::string>();
  return std::move(summaries->front());
}

std::expected<std::map<std::string, int64_t>, sqlite::SqliteError> open_loop_counts(sqlite::Connection& db) {
  auto counts = db.query_rows(
      "SELECT e.thread_key, count(DISTINCT l.id) FROM open_loops l "
      "JOIN state_provenance p ON p.state_table = 'open_loops' AND p.state_id = l.id "
      "JOIN event_log e ON e.id = p.event_id "
      "WHERE l.status = 'open' AND e.thread_key IS NOT NULL GROUP BY e.thread_key",
      [](const sqlite::Statement& row) -> std::expected<std::pair<std::string, int64_t>, sqlite::SqliteError> {
        auto key = row.column_text(0);
        auto count = row.column_int64(1);
        if (!key) return std::unexpected(key.error());
        if (!count) return std::unexpected(count.error());
        return std::pair{std::move(*key), *count};
      });
  if (!counts) return std::unexpected(counts.error());
  return std::map<std::string, int64_t>(counts->begin(), counts->end());
}

}  // namespace ombrix_memory::thread
