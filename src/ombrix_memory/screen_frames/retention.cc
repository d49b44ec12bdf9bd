#include "ombrix_memory/screen_frames/retention.h"

#include <algorithm>
#include <limits>

#include "ombrix_base/try.h"

namespace ombrix_memory::screen_frames {

namespace {

using sqlite::SqliteError;

constexpr int64_t kFutureSlackMs = 300'000;

int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_sub_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

int64_t saturating_add(int64_t a, int64_t b) {
  int64_t out = 0;
  if (!__builtin_add_overflow(a, b, &out)) return out;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

}  // namespace

std::expected<std::vector<ExpiredFrame>, SqliteError> expired_frames(sqlite::Connection& db, int64_t retention_ms,
                                                                     int64_t now_ms) {
  const int64_t future_slack = std::max(retention_ms, kFutureSlackMs);
  std::vector<ExpiredFrame> listed = OMBRIX_TRY(db.query_rows_cached(
      "SELECT id,created_at_ms FROM screen_frames WHERE created_at_ms <= ?1 OR created_at_ms > ?2",
      [](const sqlite::Statement& row) -> std::expected<ExpiredFrame, SqliteError> {
        return ExpiredFrame{OMBRIX_TRY(row.column_int64(0)), OMBRIX_TRY(row.column_int64(1))};
      },
      saturating_sub(now_ms, retention_ms), saturating_add(now_ms, future_slack)));
  // The same test in differences, which saturate where the bounds above did.
  std::erase_if(listed, [&](const ExpiredFrame& frame) {
    return !(saturating_sub(now_ms, frame.created_at_ms) >= retention_ms ||
             saturating_sub(frame.created_at_ms, now_ms) > future_slack);
  });
  return listed;
}

std::expected<int64_t, SqliteError> expire_frames(sqlite::Connection& db, std::span<const ExpiredFrame> frames) {
  auto statement = OMBRIX_TRY(db.prepare_cached("DELETE FROM screen_frames WHERE id=?1 AND created_at_ms=?2"));
  int64_t deleted = 0;
  for (const ExpiredFrame& frame : frames) {
    statement.reset();
    OMBRIX_TRY(statement.bind_all(frame.id, frame.created_at_ms));
    OMBRIX_TRY(statement.execute());
    deleted += db.changes();
  }
  return deleted;
}

}  // namespace ombrix_memory::screen_frames
