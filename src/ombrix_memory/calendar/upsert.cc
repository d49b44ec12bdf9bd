#include "ombrix_memory/calendar/upsert.h"

#include <algorithm>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/calendar/attendees.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::calendar {

std::expected<std::optional<int64_t>, sqlite::SqliteError> upsert(sqlite::Connection& connection,
                                                                  const OccurrenceUpsert& occurrence, int64_t now) {
  if (ombrix_redact::unicode::trim_white_space(occurrence.external_id).empty()) return std::optional<int64_t>();
  OMBRIX_TRY(connection.execute(
      "INSERT INTO calendar_occurrences (source, external_id, title, start_at, end_at, all_day, location, "
      "attendees, status, event_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11) "
      "ON CONFLICT (source, external_id) DO UPDATE SET title = excluded.title, start_at = excluded.start_at, "
      "end_at = excluded.end_at, all_day = excluded.all_day, location = excluded.location, "
      "attendees = excluded.attendees, status = excluded.status, "
      "event_id = COALESCE(excluded.event_id, calendar_occurrences.event_id), updated_at = excluded.updated_at",
      occurrence.source, occurrence.external_id, occurrence.title, occurrence.start_at,
      std::max(occurrence.start_at, occurrence.end_at), int64_t{occurrence.all_day ? 1 : 0}, occurrence.location,
      attendees_json(occurrence.attendees), std::string_view(occurrence.cancelled ? "cancelled" : "confirmed"),
      occurrence.event_id, now));
  return connection.query_optional_row(
      "SELECT id FROM calendar_occurrences WHERE source = ?1 AND external_id = ?2",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, occurrence.source, occurrence.external_id);
}

}  // namespace ombrix_memory::calendar
