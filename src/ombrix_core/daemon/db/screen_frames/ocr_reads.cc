#include "ombrix_core/daemon/db/screen_frames/ocr_reads.h"

#include <algorithm>
#include <limits>

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/event_log/range_reads.h"
#include "ombrix_memory/event_log/recent_reads.h"

namespace ombrix_core::daemon::db::screen_frames {

using ombrix_memory::sqlite::Connection;

namespace {

constexpr int64_t kDayMs = 86'400'000;

int64_t clamp_to_signed(uint64_t value) {
  return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

}  // namespace

std::vector<RecentEventPreview> screen_ocr_previews(const Db& db, uint64_t limit, uint64_t preview_chars) {
  auto previews = db.with_conn("screen_ocr.previews", [&](Connection& connection) {
    return ombrix_memory::event_log::recent_previews_by_source(connection, "screen_ocr", clamp_to_signed(limit),
                                                               clamp_to_signed(preview_chars));
  });
  return previews ? std::move(*previews) : std::vector<RecentEventPreview>{};
}

int64_t screen_ocr_count_24h(const Db& db) {
  const int64_t now = db.now_ms();
  auto count = db.with_conn("screen_ocr.count_24h", [&](Connection& connection) {
    return ombrix_memory::event_log::count_source_in_range(connection, "screen_ocr", now - kDayMs, now);
  });
  return count.value_or(0);
}

}  // namespace ombrix_core::daemon::db::screen_frames
