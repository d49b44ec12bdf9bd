#include "ombrix_memory/search/grams/event_grams.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/search/terms/grams.h"
#include "ombrix_memory/sqlite/collect_rows.h"

namespace ombrix_memory::search::grams {
namespace {

using sqlite::SqliteError;

// One event as a batch reads it; content is null when a pending id's event is gone.
struct EventText {
  int64_t id = 0;
  std::optional<std::string> title;
  std::optional<std::string> content;
};

constexpr std::string_view kPendingPage =
    "SELECT p.event_id, e.window_title, e.content FROM event_grams_pending p "
    "LEFT JOIN event_log e ON e.id = p.event_id ORDER BY p.event_id DESC LIMIT ?1";
constexpr std::string_view kBackfillPage =
    "SELECT id, window_title, content FROM event_log WHERE id <= ?1 ORDER BY id DESC LIMIT ?2";

std::expected<std::vector<EventText>, SqliteError> read_events(sqlite::Connection& db, std::string_view select,
                                                               int64_t first, std::optional<int64_t> second) {
  const auto event_text = [](const sqlite::Statement& row) -> std::expected<EventText, SqliteError> {
    return EventText{OMBRIX_TRY(row.column_int64(0)), OMBRIX_TRY(row.column_optional_text(1)),
                     OMBRIX_TRY(row.column_optional_text(2))};
  };
  return second ? db.query_rows(select, event_text, first, *second) : db.query_rows(select, event_text, first);
}

std::expected<void, SqliteError> dequeue(sqlite::Connection& db, int64_t event_id) {
  OMBRIX_TRY(db.execute("DELETE FROM event_grams_pending WHERE event_id = ?1", event_id));
  return {};
}

std::expected<void, SqliteError> write_text_grams(sqlite::Connection& db, const EventText& event) {
  std::optional<std::string_view> title;
  if (event.title) title = *event.title;
  return write_event_grams(db, event.id, terms::index_grams(title, event.content.value_or("")));
}

// The back-fill cursor; nullopt when its row is missing, which counts as done.
std::expected<std::optional<int64_t>, SqliteError> read_backfill_cursor(sqlite::Connection& db) {
  return db.query_optional_row("SELECT next_event_id FROM event_grams_backfill WHERE id = 1",
                               [](const sqlite::Statement& row) { return row.column_int64(0); });
}

// One pending batch in one transaction; answers the ids it handled, 0 when the queue is empty.
std::expected<uint64_t, SqliteError> drain_pending_batch(sqlite::Connection& db) {
  const std::vector<EventText> events = OMBRIX_TRY(read_events(db, kPendingPage, kGramPageSize, std::nullopt));
  if (events.empty()) return 0;
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred));
  for (const auto& event : events) OMBRIX_TRY(event.content ? write_text_grams(db, event) : dequeue(db, event.id));
  OMBRIX_TRY(std::move(scope).commit());
  return events.size();
}

// One back-fill batch below `cursor` in one transaction, moving the cursor with it.
std::expected<uint64_t, SqliteError> backfill_batch(sqlite::Connection& db, int64_t cursor) {
  const std::vector<EventText> events = OMBRIX_TRY(read_events(db, kBackfillPage, cursor, kGramPageSize));
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred));
  for (const auto& event : events) OMBRIX_TRY(write_text_grams(db, event));
  // A short batch reached the oldest event, so nothing below it is left.
  const bool full = static_cast<int64_t>(events.size()) == kGramPageSize;
  const int64_t next = full ? std::max<int64_t>(events.back().id - 1, 0) : 0;
  OMBRIX_TRY(db.execute("UPDATE event_grams_backfill SET next_event_id = ?1 WHERE id = 1", next));
  OMBRIX_TRY(std::move(scope).commit());
  return events.size();
}

// A check that answers true once `budget` has passed on `clock` since it was made.
auto deadline(const ombrix_base::MonotonicClock& clock, std::chrono::milliseconds budget) {
  return [&clock, end = clock.now() + budget] { return clock.now() >= end; };
}

// The filter's message may describe host sources, so only the fact of the failure travels.
constexpr int kSqliteError = 1;

std::expected<int64_t, SqliteError> read_pending_cursor(sqlite::Connection& db) {
  const std::optional<int64_t> cursor =
      OMBRIX_TRY(db.query_optional_row("SELECT value FROM memory_markers WHERE key = ?1",
                                       [](const sqlite::Statement& row) { return row.column_int64(0); },
                                       kPendingCursorMarker));
  return cursor.value_or(0);
}

std::expected<void, SqliteError> write_pending_cursor(sqlite::Connection& db, int64_t cursor) {
  OMBRIX_TRY(db.execute(
      "INSERT INTO memory_markers (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
      kPendingCursorMarker, cursor));
  return {};
}

// Visits the pending ids after the marker cursor, oldest first, so that a page
// of refused events cannot hide the ones behind it from later runs.
template <class OutOfTime>
std::expected<uint64_t, SqliteError> filtered_pending(sqlite::Connection& db, const AdmittedEventIds& admitted,
                                                      const OutOfTime& out_of_time) {
  const int64_t cursor = OMBRIX_TRY(read_pending_cursor(db));
  const std::vector<int64_t> ids = OMBRIX_TRY(page_ids(
      db, "SELECT event_id FROM event_grams_pending WHERE event_id > ?1 ORDER BY event_id LIMIT ?2", cursor));
  int64_t next = ids.empty() ? 0 : cursor;
  uint64_t indexed = 0;
  for (int64_t id : ids) {
    if (out_of_time()) break;
    if (OMBRIX_TRY(index_admitted(db, id, admitted))) ++indexed;
    next = id;
  }
  OMBRIX_TRY(write_pending_cursor(db, next));
  return indexed;
}

// One back-fill page below the cursor; refused events join the pending queue.
template <class OutOfTime>
std::expected<void, SqliteError> filtered_backfill(sqlite::Connection& db, const AdmittedEventIds& admitted,
                                                   const OutOfTime& out_of_time, GramMaintenance& result) {
  const std::optional<int64_t> cursor = OMBRIX_TRY(read_backfill_cursor(db));
  if (!cursor || *cursor <= 0) {
    result.backfill_done = true;
    return {};
  }
  if (out_of_time()) return {};
  const std::vector<int64_t> ids =
      OMBRIX_TRY(page_ids(db, "SELECT id FROM event_log WHERE id <= ?1 ORDER BY id DESC LIMIT ?2", *cursor));
  int64_t next = ids.empty() ? 0 : *cursor;
  for (int64_t id : ids) {
    if (out_of_time()) break;
    if (!OMBRIX_TRY(index_admitted(db, id, admitted))) {
      OMBRIX_TRY(db.execute("INSERT OR IGNORE INTO event_grams_pending (event_id) VALUES (?1)", id));
    }
    next = id - 1;
    ++result.backfilled;
  }
  OMBRIX_TRY(db.execute("UPDATE event_grams_backfill SET next_event_id = ?1 WHERE id = 1", next));
  result.backfill_done = next <= 0;
  return {};
}

}  // namespace

std::expected<bool, SqliteError> table_present(sqlite::Connection& db) {
  return db.query_row(
      "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = 'event_grams_pending'",
      [](const sqlite::Statement& row) -> std::expected<bool, SqliteError> {
        return OMBRIX_TRY(row.column_int64(0)) > 0;
      });
}

std::expected<void, SqliteError> write_event_grams(sqlite::Connection& db, int64_t event_id, std::string_view grams) {
  OMBRIX_TRY(db.execute("DELETE FROM event_grams_fts WHERE rowid = ?1", event_id));
  if (!grams.empty()) {
    OMBRIX_TRY(db.execute("INSERT INTO event_grams_fts (rowid, grams) VALUES (?1, ?2)", event_id, grams));
  }
  return dequeue(db, event_id);
}

std::expected<std::vector<int64_t>, SqliteError> page_ids(sqlite::Connection& db, std::string_view select,
                                                          int64_t value) {
  auto statement = OMBRIX_TRY(db.prepare(select));
  OMBRIX_TRY(statement.bind(1, value));
  if (statement.parameter_count() >= 2) OMBRIX_TRY(statement.bind(2, kGramPageSize));
  return sqlite::collect_rows(statement, [](const sqlite::Statement& row) { return row.column_int64(0); });
}

std::expected<GramMaintenance, SqliteError> maintain_gram_index(sqlite::Connection& db,
                                                                const ombrix_base::MonotonicClock& clock,
                                                                std::chrono::milliseconds budget) {
  const auto out_of_time = deadline(clock, budget);
  GramMaintenance result;
  if (!OMBRIX_TRY(table_present(db))) return result;

  while (!out_of_time()) {
    const uint64_t drained = OMBRIX_TRY(drain_pending_batch(db));
    if (drained == 0) break;
    result.pending_indexed += drained;
  }
  while (true) {
    const std::optional<int64_t> cursor = OMBRIX_TRY(read_backfill_cursor(db));
    if (!cursor || *cursor < 1) {
      result.backfill_done = true;
      return result;
    }
    if (out_of_time()) return result;
    result.backfilled += OMBRIX_TRY(backfill_batch(db, *cursor));
  }
}

std::expected<bool, SqliteError> index_admitted(sqlite::Connection& db, int64_t event_id,
                                                const AdmittedEventIds& admitted) {
  auto ids = admitted(db, "e.id=?1", event_id, 1);
  if (!ids) return std::unexpected(SqliteError::failure(kSqliteError, "host source filter failed"));
  if (ids->size() != 1) return false;
  const EventText event = OMBRIX_TRY(db.query_row(
      "SELECT window_title, content FROM event_log WHERE id = ?1",
      [event_id](const sqlite::Statement& row) -> std::expected<EventText, SqliteError> {
        return EventText{event_id, OMBRIX_TRY(row.column_optional_text(0)), OMBRIX_TRY(row.column_text(1))};
      },
      event_id));
  OMBRIX_TRY(write_text_grams(db, event));
  return true;
}

std::expected<GramMaintenance, SqliteError> maintain_gram_index_with_filter(sqlite::Connection& db,
                                                                            const ombrix_base::MonotonicClock& clock,
                                                                            const AdmittedEventIds& admitted) {
  const auto out_of_time = deadline(clock, kFilteredBudget);
  GramMaintenance result;
  if (!OMBRIX_TRY(table_present(db))) return result;

  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred));
  result.pending_indexed = OMBRIX_TRY(filtered_pending(db, admitted, out_of_time));
  OMBRIX_TRY(filtered_backfill(db, admitted, out_of_time, result));
  OMBRIX_TRY(std::move(scope).commit());
  return result;
}

}  // namespace ombrix_memory::search::grams

namespace ombrix_memory::search {

std::expected<void, sqlite::SqliteError> index_event_grams(sqlite::Connection& db, int64_t event_id,
                                                           std::optional<std::string_view> title,
                                                           std::optional<std::string_view> body) {
  return grams::write_event_grams(db, event_id, terms::index_grams(title, body.value_or("")));
}

}  // namespace ombrix_memory::search
