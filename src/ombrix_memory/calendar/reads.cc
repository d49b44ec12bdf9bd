#include "ombrix_memory/calendar/reads.h"

#include <algorithm>
#include <string>
#include <utility>

#include "ombrix_base/try.h"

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

template <class... Args>
std::expected<std::optional<Occurrence>, sqlite::SqliteError> first(sqlite::Connection& connection,
                                                                    const std::string& sql, const Args&... args) {
  auto all = OMBRIX_TRY(connection.query_rows(sql, row_to_occurrence, args...));
  if (all.empty()) return std::optional<Occurrence>();
  return std::optional<Occurrence>(std::move(all.front()));
}

int64_t clamped_limit(uint32_t limit) {
  if (limit == 0) return 1;
  return std::min<int64_t>(limit, kMaxAgendaLimit);
}

}  // namespace

std::expected<std::optional<Occurrence>, sqlite::SqliteError> get(sqlite::Connection& connection,
                                                                  int64_t occurrence_id) {
  return first(connection, select_occurrences("FROM calendar_occurrences WHERE id = ?1"), occurrence_id);
}

std::expected<std::optional<Occurrence>, sqlite::SqliteError> occurrence_at(sqlite::Connection& connection,
                                                                            int64_t moment) {
  return first(
      connection,
      select_occurrences("FROM calendar_occurrences WHERE status = 'confirmed' AND all_day = 0 AND start_at - ?2 <= ?1 "
                         "AND ?1 < end_at ORDER BY abs(start_at - ?1), id LIMIT 1"),
      moment, kOccurrenceLeadMs);
}

std::expected<std::vector<Occurrence>, sqlite::SqliteError> agenda_with_ids(sqlite::Connection& connection,
                                                                            const AgendaWindow& window,
                                                                            std::optional<std::string_view> ids_json) {
  return connection.query_rows(select_occurrences(std::string(kAgendaCondition) + " ORDER BY start_at, id LIMIT ?6"),
                               row_to_occurrence, window.timed_start, window.timed_end, window.all_day_start,
                               window.all_day_end, ids_json, clamped_limit(window.limit));
}

std::expected<uint64_t, sqlite::SqliteError> agenda_count_with_ids(sqlite::Connection& connection,
                                                                   const AgendaWindow& window,
                                                                   std::optional<std::string_view> ids_json) {
  auto count = OMBRIX_TRY(connection.query_row(
      "SELECT COUNT(*) " + std::string(kAgendaCondition),
      [](const sqlite::Statement& row) { return row.column_int64(0); }, window.timed_start, window.timed_end,
      window.all_day_start, window.all_day_end, ids_json));
  return static_cast<uint64_t>(count);
}

std::expected<std::vector<Occurrence>, sqlite::SqliteError> upcoming(sqlite::Connection& connection, int64_t after,
                                                                     int64_t until) {
  return connection.query_rows(
      select_occurrences("FROM calendar_occurrences WHERE source = 'gcal' AND status = 'confirmed' AND all_day = 0 "
                         "AND start_at > ?1 AND start_at <= ?2 AND end_at > start_at ORDER BY start_at, id LIMIT 100"),
      row_to_occurrence, after, until);
}

}  // namespace ombrix_memory::calendar
