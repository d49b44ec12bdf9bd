#include "ombrix_memory/activity.h"

#include "ombrix_base/try.h"

namespace ombrix_memory::activity {

std::expected<void, sqlite::SqliteError> record_capture_credits(sqlite::Connection& db, int64_t event_id,
                                                                int64_t now_ms, std::span<const CaptureCredit> credits) {
  for (const CaptureCredit& credit : credits) {
    OMBRIX_TRY(db.execute_cached(
        "INSERT INTO dashboard_activity_credits (event_id, local_date, captured_ms, latest_activity_ms) "
        "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(event_id, local_date) DO UPDATE SET "
        "captured_ms = captured_ms + excluded.captured_ms, "
        "latest_activity_ms = max(latest_activity_ms, excluded.latest_activity_ms)",
        event_id, credit.local_date, credit.captured_ms, now_ms));
  }
  return {};
}

std::expected<void, sqlite::SqliteError> record_edit(sqlite::Connection& db, std::string_view local_date,
                                                     std::string_view kind, int64_t now_ms) {
  OMBRIX_TRY(db.execute_cached(
      "INSERT INTO dashboard_edit_counts (local_date, kind, count, latest_activity_ms) VALUES (?1, ?2, 1, ?3) "
      "ON CONFLICT(local_date, kind) DO UPDATE SET count = count + 1, "
      "latest_activity_ms = max(latest_activity_ms, excluded.latest_activity_ms)",
      local_date, kind, now_ms));
  return {};
}

}  // namespace ombrix_memory::activity
