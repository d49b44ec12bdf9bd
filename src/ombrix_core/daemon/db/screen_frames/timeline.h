#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/screen_frames/recall.h"
#include "ombrix_memory/screen_frames/timeline.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The visual recall timeline and the recall search over saved screens. Reads
// only; a fault is noted under the operation's name and answered as an empty
// list or 0. The timeline reads run on the recall reader when the handle has
// one, and then never wait for the main connection.
namespace ombrix_core::daemon::db::screen_frames {

using TimelinePageQuery = ombrix_memory::screen_frames::TimelineQuery;
using ombrix_memory::screen_frames::FrameRecallHit;
using ombrix_memory::screen_frames::FrameSummary;

// Application ids of the visible frames with from_ms <= created_at_ms <= to_ms.
std::vector<std::string> screen_frame_timeline_apps(const Db& db, int64_t from_ms, int64_t to_ms);

// One keyset page, newest first.
std::vector<FrameSummary> screen_frame_timeline_page(const Db& db, const TimelinePageQuery& query);

// The frames the page's filters admit, without a cursor.
int64_t screen_frame_timeline_count(const Db& db, std::string_view query, int64_t from_ms, int64_t to_ms,
                                    std::span<const std::string> apps);

// The newest visible frames of the range, on the main connection.
std::vector<FrameSummary> screen_frames_in_range(const Db& db, int64_t from_ms, int64_t to_ms, int64_t limit);

// Frames answering `query` within the last `retention_ms`, narrowed to the
// span the question names ("yesterday", "last week").
std::vector<FrameRecallHit> recall_screen_frames_with_retention(const Db& db, std::string_view query, size_t limit,
                                                                size_t excerpt_chars, int64_t retention_ms);

}  // namespace ombrix_core::daemon::db::screen_frames
