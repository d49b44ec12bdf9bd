#include "ombrix_core/daemon/db/activity.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_core/daemon/briefs/local_day.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/wipe.h"
#include "ombrix_memory/activity.h"

namespace ombrix_core::daemon::db::activity {

using ombrix_memory::activity::Credit;
using ombrix_memory::sqlite::Connection;
using ombrix_memory::sqlite::SqliteError;

namespace {

constexpr int64_t kMaxCreditMs = 2'000;

}  // namespace

std::string_view edit_activity_kind_text(EditActivityKind kind) {
  switch (kind) {
    case EditActivityKind::ScribeRewrite:
      return "scribe_rewrite";
    case EditActivityKind::InlineEdit:
      return "inline_edit";
    case EditActivityKind::ReplyDraftInsert:
      return "reply_draft_insert";
  }
  return "scribe_rewrite";
}

bool record_capture_activity(const Db& db, int64_t event_id, int64_t captured_ms, uint64_t generation) {
  const int64_t now = db.now_ms();
  if (captured_ms < 1) return false;
  const int64_t credit = std::min(captured_ms, kMaxCreditMs);
  int64_t start = 0;
  if (__builtin_sub_overflow(now, credit, &start)) start = std::numeric_limits<int64_t>::min();
  const std::string first_day = briefs::local_date_string(start);
  const std::string last_day = briefs::local_date_string(now - 1);
  std::vector<Credit> credits;
  if (first_day == last_day) {
    credits.push_back({first_day, credit});
  } else {
    const int64_t midnight = briefs::local_day_bounds(now).second;
    if (!(start < midnight && midnight < now)) return false;
    credits.push_back({first_day, midnight - start});
    credits.push_back({last_day, now - midnight});
  }
  const std::atomic<uint64_t>& current = wipe::erase_state(db).erase_generation;
  auto recorded =
      db.with_conn("dashboard.activity_capture", [&](Connection& connection) -> std::expected<bool, SqliteError> {
        if (current.load(std::memory_order_acquire) != generation) return false;
        OMBRIX_TRY(ombrix_memory::activity::record_capture_credits(connection, event_id, now, credits));
        return true;
      });
  return recorded.value_or(false);
}

bool record_edit_activity(const Db& db, EditActivityKind kind, uint64_t generation) {
  const int64_t now = db.now_ms();
  const std::string day = briefs::local_date_string(now);
  const std::atomic<uint64_t>& current = wipe::erase_state(db).erase_generation;
  auto counted =
      db.with_conn("dashboard.edit_activity", [&](Connection& connection) -> std::expected<bool, SqliteError> {
        if (current.load(std::memory_order_acquire) != generation) return false;
        OMBRIX_TRY(ombrix_memory::activity::record_edit(connection, day, edit_activity_kind_text(kind), now));
        return true;
      });
  return counted.value_or(false);
}

}  // namespace ombrix_core::daemon::db::activity
