#include "ombrix_core/daemon/db/screen_frames/timeline.h"

#include <algorithm>
#include <limits>

#include "ombrix_core/daemon/briefs/local_day.h"
#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/due.h"
#include "ombrix_memory/search/filtering/time_window.h"

namespace ombrix_core::daemon::db::screen_frames {

namespace store = ombrix_memory::screen_frames;
using ombrix_memory::sqlite::Connection;

std::vector<std::string> screen_frame_timeline_apps(const Db& db, int64_t from_ms, int64_t to_ms) {
  auto apps = db.recall_reader().with_conn("screen_frames.timeline_apps", [&](Connection& connection) {
    return store::timeline_apps(connection, from_ms, to_ms);
  });
  return apps ? std::move(*apps) : std::vector<std::string>{};
}

std::vector<FrameSummary> screen_frame_timeline_page(const Db& db, const TimelinePageQuery& query) {
  auto page = db.recall_reader().with_conn("screen_frames.timeline_page", [&](Connection& connection) {
    return store::timeline_page(connection, query);
  });
  return page ? std::move(*page) : std::vector<FrameSummary>{};
}

int64_t screen_frame_timeline_count(const Db& db, std::string_view query, int64_t from_ms, int64_t to_ms,
                                    std::span<const std::string> apps) {
  auto count = db.recall_reader().with_conn("screen_frames.timeline_count", [&](Connection& connection) {
    return store::timeline_count(connection, query, from_ms, to_ms, apps);
  });
  return count.value_or(0);
}

std::vector<FrameSummary> screen_frames_in_range(const Db& db, int64_t from_ms, int64_t to_ms, int64_t limit) {
  auto frames = db.with_conn("screen_frames.list_in_range", [&](Connection& connection) {
    return store::list_in_range(connection, from_ms, to_ms, limit);
  });
  return frames ? std::move(*frames) : std::vector<FrameSummary>{};
}

std::vector<FrameRecallHit> recall_screen_frames_with_retention(const Db& db, std::string_view query, size_t limit,
                                                                size_t excerpt_chars, int64_t retention_ms) {
  const int64_t now = db.now_ms();
  const auto [yesterday_start, today_start] = briefs::local_day_bounds(now);
  int64_t from = 0;
  if (__builtin_sub_overflow(now, retention_ms, &from)) {
    from = retention_ms > 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  }
  int64_t to = now;
  // A span the question names only narrows the window: never past the
  // retention, never into the future.
  if (auto named = ombrix_memory::search::filtering::query_time_window(
          query, now, yesterday_start, today_start, ombrix_memory::due::utc_offset_secs(today_start))) {
    from = std::max(from, named->start_ms);
    to = std::min(to, named->end_ms);
  }
  auto hits = db.with_conn("screen_frames.search_for_recall", [&](Connection& connection) {
    return store::search_for_recall(connection, query, from, to, limit, excerpt_chars);
  });
  return hits ? std::move(*hits) : std::vector<FrameRecallHit>{};
}

}  // namespace ombrix_core::daemon::db::screen_frames
