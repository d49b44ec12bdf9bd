#include "ombrix_memory/event_log/range_reads.h"

#include <array>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::event_log {
namespace {

// Sources whose events never go to model batches, whatever their kind.
constexpr std::array<std::string_view, 1> kBatchExcludedSources = {"meeting"};

std::string sql_literal(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    quoted.push_back(c);
    if (c == '\'') quoted.push_back('\'');
  }
  quoted.push_back('\'');
  return quoted;
}

std::string excluded_sources_list() {
  std::string list;
  for (std::string_view source : kBatchExcludedSources) {
    if (!list.empty()) list += ",";
    list += sql_literal(source);
  }
  return list;
}

template <class... Args>
std::expected<int64_t, sqlite::SqliteError> single_integer(sqlite::Connection& db, std::string_view sql,
                                                           const Args&... args) {
  return db.query_row(sql, [](const sqlite::Statement& row) { return row.column_int64(0); }, args...);
}

template <class... Args>
std::expected<bool, sqlite::SqliteError> exists(sqlite::Connection& db, std::string_view sql, const Args&... args) {
  auto found = OMBRIX_TRY(single_integer(db, sql, args...));
  return found != 0;
}

}  // namespace

std::string handoff_condition(std::string_view column_prefix) {
  const std::string prefix(column_prefix);
  return "(" + prefix + "source = 'ai_session' AND " + prefix + "kind = 'handoff')";
}

std::expected<std::vector<EventText>, sqlite::SqliteError> events_in_range(sqlite::Connection& db, int64_t from,
                                                                           int64_t to) {
  return db.query_rows(
      "SELECT id, content FROM event_log WHERE ts >= ?1 AND ts < ?2 ORDER BY ts, id",
      [](const sqlite::Statement& row) -> std::expected<EventText, sqlite::SqliteError> {
        sqlite::RowColumns columns(row);
        EventText event{columns.integer(0), columns.text(1)};
        if (columns.error()) return std::unexpected(*columns.error());
        return event;
      },
      from, to);
}

std::expected<PartitionedEvents, sqlite::SqliteError> events_in_range_partitioned(sqlite::Connection& db,
                                                                                 int64_t from, int64_t to) {
  auto statement =
      OMBRIX_TRY(db.prepare("SELECT id, content, source, ts, kind, app_bundle_id, window_title FROM event_log "
                            "WHERE ts >= ?1 AND ts < ?2 AND NOT " +
                            handoff_condition("") + " ORDER BY ts, id"));
  OMBRIX_TRY(statement.bind_all(from, to));
  PartitionedEvents partitions;
  while (true) {
    auto more = OMBRIX_TRY(statement.step());
    if (!more) return partitions;
    sqlite::RowColumns columns(statement);
    const int64_t id = columns.integer(0);
    std::string body = columns.text(1);
    std::string source = columns.text(2);
    if (columns.error()) return std::unexpected(*columns.error());
    if (source == "meeting") {
      partitions.meeting_texts.push_back({id, std::move(body)});
      continue;
    }
    BatchEventMeta meta{id, columns.integer(3), std::move(source), columns.text(4), columns.optional_text(5),
                        columns.optional_text(6)};
    if (columns.error()) return std::unexpected(*columns.error());
    partitions.batch_texts.push_back({id, std::move(body)});
    partitions.batch_metas.push_back(std::move(meta));
  }
}

std::expected<bool, sqlite::SqliteError> has_batch_eligible_in_range(sqlite::Connection& db, int64_t from,
                                                                     int64_t to) {
  return exists(db,
                "SELECT EXISTS(SELECT 1 FROM event_log WHERE ts >= ?1 AND ts < ?2 AND source NOT IN (" +
                    excluded_sources_list() + ") AND NOT " + handoff_condition("") + ")",
                from, to);
}

std::expected<int64_t, sqlite::SqliteError> count_in_range(sqlite::Connection& db, int64_t from, int64_t to) {
  return single_integer(db, "SELECT count(*) FROM event_log WHERE ts >= ?1 AND ts < ?2", from, to);
}

std::expected<int64_t, sqlite::SqliteError> count_source_in_range(sqlite::Connection& db, std::string_view source,
                                                                  int64_t from, int64_t to) {
  return single_integer(db, "SELECT count(*) FROM event_log WHERE source = ?1 AND ts >= ?2 AND ts < ?3", source, from,
                        to);
}

std::expected<int64_t, sqlite::SqliteError> hours_covered(sqlite::Connection& db, int64_t from, int64_t to) {
  return single_integer(db, "SELECT count(DISTINCT ts / 3600000) FROM event_log WHERE ts >= ?1 AND ts < ?2", from,
                        to);
}

std::expected<bool, sqlite::SqliteError> any_since(sqlite::Connection& db, int64_t t) {
  return exists(db, "SELECT EXISTS(SELECT 1 FROM event_log WHERE ts >= ?1 LIMIT 1)", t);
}

std::expected<bool, sqlite::SqliteError> any_before(sqlite::Connection& db, int64_t t) {
  return exists(db, "SELECT EXISTS(SELECT 1 FROM event_log WHERE ts < ?1 LIMIT 1)", t);
}

}  // namespace ombrix_memory::event_log
