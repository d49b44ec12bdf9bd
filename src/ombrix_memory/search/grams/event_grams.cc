#include "ombrix_memory/search/grams/event_grams.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/search/terms/grams.h"
#include "ombrix_memory/sqlite/collect_rows.h"

namespace ombrix_memory::search::grams {
namespace {

using sqlite::SqliteError;
using Clock = std::chrono::steady_clock;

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
    auto id = row.column_int64(0);
    if (!id) return std::unexpected(id.error());
    auto title = row.column_optional_text(1);
    if (!title) return std::unexpected(title.error());
    auto content = row.column_optional_text(2);
    if (!content) return std::unexpected(content.error());
    return EventText{*id, std::move(*title), std::move(*content)};
  };
  return second ? db.query_rows(select, event_text, first, *second) : db.query_rows(select, event_text, first);
}

std::expected<void, SqliteError> dequeue(sqlite::Connection& db, int64_t event_id) {
  auto done = db.execute("DELETE FROM event_grams_pending WHERE event_id = ?1", event_id);
  if (!done) return std::unexpected(done.error());
  return {};
}

std::expected<void, SqliteError> write_text_grams(sqlite::Connection& db, const EventText& event) {
  std::optional<std::string_view> title;
  if (event.title) title = *event.title;
  return write_event_grams(db, event.id, terms::index_grams(title, event.content.value_or("")));
}

// The back-fill cursor; nullopt when its row is missing, which counts as done.
std::expected<std::optional<int64_t>, SqliteError> read_backfill_cursor(sqlite::Connection& db) {
  auto statement = db.prepare("SELECT next_event_id FROM event_grams_backfill WHERE id = 1");
  if (!statement) return std::unexpected(statement.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<int64_t>();
  auto cursor = statement->column_int64(0);
  if (!cursor) return std::unexpected(cursor.error());
  return std::optional<int64_t>(*cursor);
}

// One pending batch in one transaction; answers the ids it handled, 0 when the queue is empty.
std::expected<uint64_t, SqliteError> drain_pending_batch(sqlite::Connection& db) {
  auto events = read_events(db, kPendingPage, kGramPageSize, std::nullopt);
  if (!events) return std::unexpected(events.error());
  if (events->empty()) return 0;
  auto scope = atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred);
  if (!scope) return std::unexpected(scope.error());
  for (const auto& event : *events) {
    auto done = event.content ? write_text_grams(db, event) : dequeue(db, event.id);
    if (!done) return std::unexpected(done.error());
  }
  if (auto committed = std::move(*scope).commit(); !committed) return std::unexpected(committed.error());
  return events->size();
}

// One back-fill batch below `cursor` in one transaction, moving the cursor with it.
std::expected<uint64_t, SqliteError> backfill_batch(sqlite::Connection& db, int64_t cursor) {
  auto events = read_events(db, kBackfillPage, cursor, kGramPageSize);
  if (!events) return std::unexpected(events.error());
  auto scope = atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred);
  if (!scope) return std::unexpected(scope.error());
  for (const auto& event : *events) {
    if (auto done = write_text_grams(db, event); !done) return std::unexpected(done.error());
  }
  // A short batch reached the oldest event, so nothing below it is left.
  const bool full = static_cast<int64_t>(events->size()) == kGramPageSize;
  const int64_t next = full ? std::max<int64_t>(events->back().id - 1, 0) : 0;
  if (auto moved = db.execute("UPDATE event_grams_backfill SET next_event_id = ?1 WHERE id = 1", next); !moved) {
    return std::unexpected(moved.error());
  }
  if (auto committed = std::move(*scope).commit(); !committed) return std::unexpected(committed.error());
  return events->size();
}

// The filter's message may describe host sources, so only the fact of the failure travels.
constexpr int kSqliteError = 1;

std::expected<int64_t, SqliteError> read_pending_cursor(sqlite::Connection& db) {
  auto statement = db.prepare("SELECT value FROM memory_markers WHERE key = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(kPendingCursorMarker); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return 0;
  return statement->column_int64(0);
}

std::expected<void, SqliteError> write_pending_cursor(sqlite::Connection& db, int64_t cursor) {
  auto done = db.execute(
      "INSERT INTO memory_markers (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value",
      kPendingCursorMarker, cursor);
  if (!done) return std::unexpected(done.error());
  return {};
}

// Visits the pending ids after the marker cursor, oldest first, so that a page
// of refused events cannot hide the ones behind it from later runs.
template <class OutOfTime>
std::expected<uint64_t, SqliteError> filtered_pending(sqlite::Connection& db, const AdmittedEventIds& admitted,
                                                      const OutOfTime& out_of_time) {
  auto cursor = read_pending_cursor(db);
  if (!cursor) return std::unexpected(cursor.error());
  auto ids = page_ids(db, "SELECT event_id FROM event_grams_pending WHERE event_id > ?1 ORDER BY event_id LIMIT ?2",
                      *cursor);
  if (!ids) return std::unexpected(ids.error());
  int64_t next = ids->empty() ? 0 : *cursor;
  uint64_t indexed = 0;
  for (int64_t id : *ids) {
    if (out_of_time()) break;
    auto done = index_admitted(db, id, admitted);
    if (!done) return std::unexpected(done.error());
    if (*done) ++indexed;
    next = id;
  }
  if (auto written = write_pending_cursor(db, next); !written) return std::unexpected(written.error());
  return indexed;
}

// One back-fill page below the cursor; refused events join the pending queue.
template <class OutOfTime>
std::expected<void, SqliteError> filtered_backfill(sqlite::Connection& db, const AdmittedEventIds& admitted,
                                                   const OutOfTime& out_of_time, GramMaintenance& result) {
  auto cursor = read_backfill_cursor(db);
  if (!cursor) return std::unexpected(cursor.error());
  if (!*cursor || **cursor <= 0) {
    result.backfill_done = true;
    return {};
  }
  if (out_of_time()) return {};
  auto ids = page_ids(db, "SELECT id FROM event_log WHERE id <= ?1 ORDER BY id DESC LIMIT ?2", **cursor);
  if (!ids) return std::unexpected(ids.error());
  int64_t next = ids->empty() ? 0 : **cursor;
  for (int64_t id : *ids) {
    if (out_of_time()) break;
    auto done = index_admitted(db, id, admitted);
    if (!done) return std::unexpected(done.error());
    if (!*done) {
      auto queued = db.execute("INSERT OR IGNORE INTO event_grams_pending (event_id) VALUES (?1)", id);
      if (!queued) return std::unexpected(queued.error());
    }
    next = id - 1;
    ++result.backfilled;
  }
  auto moved = db.execute("UPDATE event_grams_backfill SET next_event_id = ?1 WHERE id = 1", next);
  if (!moved) return std::unexpected(moved.error());
  result.backfill_done = next <= 0;
  return {};
}

}  // namespace

std::expected<bool, SqliteError> table_present(sqlite::Connection& db) {
  return db.query_row(
      "SELECT COUNT(*) FROM sqlite_schema WHERE type = 'table' AND name = 'event_grams_pending'",
      [](const sqlite::Statement& row) -> std::expected<bool, SqliteError> {
        auto tables = row.column_int64(0);
        if (!tables) return std::unexpected(tables.error());
        return *tables > 0;
      });
}

std::expected<void, SqliteError> write_event_grams(sqlite::Connection& db, int64_t event_id, std::string_view grams) {
  if (auto dropped = db.execute("DELETE FROM event_grams_fts WHERE rowid = ?1", event_id); !dropped) {
    return std::unexpected(dropped.error());
  }
  if (!grams.empty()) {
    auto added = db.execute("INSERT INTO event_grams_fts (rowid, grams) VALUES (?1, ?2)", event_id, grams);
    if (!added) return std::unexpected(added.error());
  }
  return dequeue(db, event_id);
}

std::expected<std::vector<int64_t>, SqliteError> page_ids(sqlite::Connection& db, std::string_view select,
                                                          int64_t value) {
  auto statement = db.prepare(select);
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind(1, value); !bound) return std::unexpected(bound.error());
  if (statement->parameter_count() >= 2) {
    if (auto bound = statement->bind(2, kGramPageSize); !bound) return std::unexpected(bound.error());
  }
  return sqlite::collect_rows(*statement, [](const sqlite::Statement& row) { return row.column_int64(0); });
}

std::expected<GramMaintenance, SqliteError> maintain_gram_index(sqlite::Connection& db,
                                                                std::chrono::milliseconds budget) {
  const auto start = Clock::now();
  const auto out_of_time = [&] { return Clock::now() - start >= budget; };
  GramMaintenance result;
  auto present = table_present(db);
  if (!present) return std::unexpected(present.error());
  if (!*present) return result;

  while (!out_of_time()) {
    auto drained = drain_pending_batch(db);
    if (!drained) return std::unexpected(drained.error());
    if (*drained == 0) break;
    result.pending_indexed += *drained;
  }
  while (true) {
    auto cursor = read_backfill_cursor(db);
    if (!cursor) return std::unexpected(cursor.error());
    if (!*cursor || **cursor < 1) {
      result.backfill_done = true;
      return result;
    }
    if (out_of_time()) return result;
    auto filled = backfill_batch(db, **cursor);
    if (!filled) return std::unexpected(filled.error());
    result.backfilled += *filled;
  }
}

std::expected<bool, SqliteError> index_admitted(sqlite::Connection& db, int64_t event_id,
                                                const AdmittedEventIds& admitted) {
  auto ids = admitted(db, "e.id=?1", event_id, 1);
  if (!ids) return std::unexpected(SqliteError::failure(kSqliteError, "host source filter failed"));
  if (ids->size() != 1) return false;
  auto event = db.query_row(
      "SELECT window_title, content FROM event_log WHERE id = ?1",
      [event_id](const sqlite::Statement& row) -> std::expected<EventText, SqliteError> {
        auto title = row.column_optional_text(0);
        if (!title) return std::unexpected(title.error());
        auto content = row.column_text(1);
        if (!content) return std::unexpected(content.error());
        return EventText{event_id, std::move(*title), std::move(*content)};
      },
      event_id);
  if (!event) return std::unexpected(event.error());
  if (auto written = write_text_grams(db, *event); !written) return std::unexpected(written.error());
  return true;
}

std::expected<GramMaintenance, SqliteError> maintain_gram_index_with_filter(sqlite::Connection& db,
                                                                            const AdmittedEventIds& admitted) {
  const auto start = Clock::now();
  const auto out_of_time = [&] { return Clock::now() - start >= kFilteredBudget; };
  GramMaintenance result;
  auto present = table_present(db);
  if (!present) return std::unexpected(present.error());
  if (!*present) return result;

  auto scope = atomic_scope::transaction_with_behavior(db, atomic_scope::Behavior::Deferred);
  if (!scope) return std::unexpected(scope.error());
  auto indexed = filtered_pending(db, admitted, out_of_time);
  if (!indexed) return std::unexpected(indexed.error());
  result.pending_indexed = *indexed;
  if (auto filled = filtered_backfill(db, admitted, out_of_time, result); !filled) {
    return std::unexpected(filled.error());
  }
  if (auto committed = std::move(*scope).commit(); !committed) return std::unexpected(committed.error());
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
