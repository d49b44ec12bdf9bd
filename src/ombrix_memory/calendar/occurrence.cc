#include "ombrix_memory/calendar/occurrence.h"

#include <utility>

#include "ombrix_memory/calendar/attendees.h"

namespace ombrix_memory::calendar {

std::expected<Occurrence, sqlite::SqliteError> row_to_occurrence(const sqlite::Statement& row) {
  auto id = row.column_int64(0);
  if (!id) return std::unexpected(id.error());
  auto title = row.column_optional_text(1);
  if (!title) return std::unexpected(title.error());
  auto start_at = row.column_int64(2);
  if (!start_at) return std::unexpected(start_at.error());
  auto end_at = row.column_int64(3);
  if (!end_at) return std::unexpected(end_at.error());
  auto all_day = row.column_int64(4);
  if (!all_day) return std::unexpected(all_day.error());
  auto location = row.column_optional_text(5);
  if (!location) return std::unexpected(location.error());
  auto attendees = row.column_text(6);
  if (!attendees) return std::unexpected(attendees.error());
  auto status = row.column_text(7);
  if (!status) return std::unexpected(status.error());
  auto external_id = row.column_text(8);
  if (!external_id) return std::unexpected(external_id.error());
  return Occurrence{*id,
                    std::move(*external_id),
                    std::move(*title),
                    *start_at,
                    *end_at,
                    *all_day != 0,
                    std::move(*location),
                    parse_attendees(*attendees),
                    *status == "cancelled"};
}

}  // namespace ombrix_memory::calendar
