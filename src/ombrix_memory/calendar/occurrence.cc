#include "ombrix_memory/calendar/occurrence.h"

#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/calendar/attendees.h"

namespace ombrix_memory::calendar {

std::expected<Occurrence, sqlite::SqliteError> row_to_occurrence(const sqlite::Statement& row) {
  auto id = OMBRIX_TRY(row.column_int64(0));
  auto title = OMBRIX_TRY(row.column_optional_text(1));
  auto start_at = OMBRIX_TRY(row.column_int64(2));
  auto end_at = OMBRIX_TRY(row.column_int64(3));
  auto all_day = OMBRIX_TRY(row.column_int64(4));
  auto location = OMBRIX_TRY(row.column_optional_text(5));
  auto attendees = OMBRIX_TRY(row.column_text(6));
  auto status = OMBRIX_TRY(row.column_text(7));
  auto external_id = OMBRIX_TRY(row.column_text(8));
  return Occurrence{id,
                    std::move(external_id),
                    std::move(title),
                    start_at,
                    end_at,
                    all_day != 0,
                    std::move(location),
                    parse_attendees(attendees),
                    status == "cancelled"};
}

}  // namespace ombrix_memory::calendar
