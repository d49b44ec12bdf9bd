#include "ombrix_core/daemon/db/screen_frames/stats.h"

#include "ombrix_core/daemon/db.h"

namespace ombrix_core::daemon::db::screen_frames {

namespace store = ombrix_memory::screen_frames;
using ombrix_memory::sqlite::Connection;

int64_t screen_frame_bytes_in_range(const Db& db, int64_t from_ms, int64_t to_ms) {
  auto bytes = db.with_conn("screen_frames.bytes_in_range", [&](Connection& connection) {
    return store::bytes_in_range(connection, from_ms, to_ms);
  });
  return bytes.value_or(0);
}

int64_t screen_frames_count_in_range(const Db& db, int64_t from_ms, int64_t to_ms) {
  auto count = db.with_conn("screen_frames.count_in_range", [&](Connection& connection) {
    return connection.query_row_cached(
        "SELECT count(*) FROM screen_frames WHERE created_at_ms >= ?1 AND created_at_ms <= ?2",
        [](const ombrix_memory::sqlite::Statement& row) { return row.column_int64(0); }, from_ms, to_ms);
  });
  return count.value_or(0);
}

FrameStats screen_frame_stats(const Db& db) {
  auto stats = db.recall_reader().with_conn("screen_frames.stats", store::stats);
  return stats.value_or(FrameStats{});
}

FrameStats hidden_self_screen_frame_stats(const Db& db) {
  auto stats = db.with_conn("screen_frames.hidden_self_stats", store::hidden_self_stats);
  return stats.value_or(FrameStats{});
}

}  // namespace ombrix_core::daemon::db::screen_frames
