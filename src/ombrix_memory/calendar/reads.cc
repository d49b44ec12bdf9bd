#include "ombrix_memory/calendar/reads.h"

#include <algorithm>
#include <string>
#include <utility>

namespace ombrix_memory::calendar {

namespace {

constexpr int64_t kMaxAgendaLimit = 200;

// Shared by the agenda and its count. An attendee list that is not valid JSON
// reads as having no attendees here, as it does everywhere else.
constexpr std::string_view kAgendaCondition =
    "FROM calendar_occurrences WHERE source = 'gcal' AND status = 'confirmed' "
    "AND ((all_day = 0 AND end_at > ?1 AND start_at < ?2) OR (all_day = 1 AND end_at > ?3 AND start_at < ?4)) "
    "AND NOT EXISTS (SELECT 1 FROM json_each(CASE WHEN json_valid(attendees) THEN attendees ELSE '[]' END) a "
    "WHERE json_extract(a.value, '$.is_self') = 1 AND json_extract(a.value, '$.response') = 'declined') "
    "AND (?5 IS NULL OR id IN (SELECT value FROM json_each(?5)))";

std::string select_occurrences(std::string_view rest) {
  return "SELECT " + std::string(kColumns) + " " + std::string(rest);
}

std::expected<std::vector<Occurrence>, sqlite::SqliteError> collect(sqlite::Statement& statement) {
  std::vector<Occurrence> out;
  while (true) {
    auto stepped = statement.step();
    if (!stepped) return std::unexpected(stepped.error());
    if (!*stepped) return out;
    auto occurrence = row_to_occurrence(statement);
    if (!occurrence) return std::unexpected(occurrence.error());
    out.push_back(std::move(*occurrence));
  }
}

std::expected<std::optional<Occurrence>, sqlite::SqliteError> first(sqlite::Statement& statement) {
  auto all = collect(statement);
  if (!all) return std::unexpected(all.error());
  if (all->empty()) return std::optional<Occurrence>();
  return std::optional<Occurrence>(std::move(all->front()));
}

int64_t clamped_limit(uint32_t limit) {
  if (limit == 0) return 1;
  return std::min<int64_t>(limit, kMaxAgendaLimit);
}

}  // namespace

std::expected<std::optional<Occurrence>, sqlite::SqliteError> get(sqlite::Connection& connection,
                                                                  int64_t occurrence_id) {
  auto statement = connection.prepare(select_occurrences("FROM calendar_occurrences WHERE id = ?1"));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(occurrence_id); !bound) return std::unexpected(bound.error());
  return first(*statement);
}

std::expected<std::optional<Occurrence>, sqlite::SqliteError> occurrence_at(sqlite::Connection& connection,
                                                                            int64_t moment) {
  auto statement = connection.prepare(select_occurrences(
      "FROM calendar_occurrences WHERE status = 'confirmed' AND all_day = 0 AND start_at - ?2 <= ?1 "
      "AND ?1 < end_at ORDER BY abs(start_at - ?1), id LIMIT 1"));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(moment, kOccurrenceLeadMs); !bound) return std::unexpected(bound.error());
  return first(*statement);
}

std::expected<std::vector<Occurrence>, sqlite::SqliteError> agenda_with_ids(sqlite::Connection& connection,
                                                                            const AgendaWindow& window,
                                                                            std::optional<std::string_view> ids_json) {
  auto statement =
      connection.prepare(select_occurrences(std::string(kAgendaCondition) + " ORDER BY start_at, id LIMIT ?6"));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(window.timed_start, window.timed_end, window.all_day_start,
                                       window.all_day_end, ids_json, clamped_limit(window.limit));
      !bound) {
    return std::unexpected(bound.error());
  }
  return collect(*statement);
}

std::expected<uint64_t, sqlite::SqliteError> agenda_count_with_ids(sqlite::Connection& connection,
                                                                   const AgendaWindow& window,
                                                                   std::optional<std::string_view> ids_json) {
  auto count = connection.query_row(
      "SELECT COUNT(*) " + std::string(kAgendaCondition),
      [](const sqlite::Statement& row) { return row.column_int64(0); }, window.timed_start, window.timed_end,
      window.all_day_start, window.all_day_end, ids_json);
  if (!count) return std::unexpected(count.error());
  return static_cast<uint64_t>(*count);
}

std::expected<std::vector<Occurrence>, sqlite::SqliteError> upcoming(sqlite::Connection& connection, int64_t after,
                                                                     int64_t until) {
  auto statement = connection.prepare(select_occurrences(
      "FROM calendar_occurrences WHERE source = 'gcal' AND status = 'confirmed' AND all_day = 0 "
      "AND start_at > ?1 AND start_at <= ?2 AND end_at > start_at ORDER BY start_at, id LIMIT 100"));
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(after, until); !bound) return std::unexpected(bound.error());
  return collect(*statement);
}

}  // namespace ombrix_memory::calendar
