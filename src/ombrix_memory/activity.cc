#include "ombrix_memory/activity.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::activity {

std::expected<void, sqlite::SqliteError> record_capture_credits(sqlite::Connection& connection, int64_t event_id,
                                                                int64_t latest_activity_ms,
                                                                std::span<const Credit> credits) {
  // Credits are positive, so only the upper end can overflow.
  static constexpr std::string_view kCredit =
      "INSERT INTO dashboard_activity_credits (event_id, local_date, captured_ms, latest_activity_ms) "
      "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (event_id, local_date) DO UPDATE SET "
      "captured_ms = CASE WHEN captured_ms > 9223372036854775807 - excluded.captured_ms "
      "THEN 9223372036854775807 ELSE captured_ms + excluded.captured_ms END, "
      "latest_activity_ms = max(latest_activity_ms, excluded.latest_activity_ms)";
  for (const Credit& credit : credits) {
    if (credit.captured_ms <= 0) continue;
    OMBRIX_TRY(connection.execute_cached(kCredit, event_id, credit.local_date, credit.captured_ms, latest_activity_ms));
  }
  return {};
}

std::expected<void, sqlite::SqliteError> record_edit(sqlite::Connection& connection, std::string_view local_date,
                                                     std::string_view kind, int64_t now_ms) {
  OMBRIX_TRY(connection.execute_cached(
      "INSERT INTO dashboard_edit_counts (local_date, kind, count, latest_activity_ms) VALUES (?1, ?2, 1, ?3) "
      "ON CONFLICT (local_date, kind) DO UPDATE SET count = count + 1, "
      "latest_activity_ms = max(latest_activity_ms, excluded.latest_activity_ms)",
      local_date, kind, now_ms));
  return {};
}

std::expected<std::vector<DayUsage>, sqlite::SqliteError> day_usage_between(sqlite::Connection& connection,
                                                                            std::string_view from,
                                                                            std::string_view to) {
  return connection.query_rows_cached(
      "SELECT local_date, sum(captured_ms) FROM dashboard_activity_credits "
      "WHERE local_date >= ?1 AND local_date <= ?2 GROUP BY local_date ORDER BY local_date",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        DayUsage day{columns.text(0), columns.integer(1)};
        return columns.checked(std::move(day));
      },
      from, to);
}

}  // namespace ombrix_memory::activity
