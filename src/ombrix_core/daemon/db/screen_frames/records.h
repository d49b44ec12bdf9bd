#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "ombrix_memory/screen_frames/store.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's screen-frame records: storing a captured frame and reading
// frames back. None of these fails its caller: a database fault is noted under
// the operation's name and answered with the empty value.
namespace ombrix_core::daemon::db::screen_frames {

using ombrix_memory::screen_frames::FrameRecord;
using ombrix_memory::screen_frames::FrameSummary;
using ombrix_memory::screen_frames::NewFrame;

// Stores `frame` unless it shows this program, the stored pictures already
// reach the cap, or (given `expected_generation`, read before the capture
// began) an automatic-frame purge or a wipe began since. Answers the new id;
// nothing when refused or on a fault (the cap mark and the fault record tell
// which).
std::optional<int64_t> store_screen_frame_record_if_current(const Db& db, const NewFrame& frame,
                                                            std::optional<uint64_t> expected_generation);

// One visible frame with its picture, or without it. These and has_screen_frame
// read on the recall reader when the handle has one.
std::optional<FrameRecord> get_screen_frame(const Db& db, int64_t id);
std::optional<FrameSummary> get_screen_frame_summary(const Db& db, int64_t id);

// Whether the frame `id` is still the one captured at `created_at_ms`, own frames included.
bool has_screen_frame(const Db& db, int64_t id, int64_t created_at_ms);

// Points the frame at a "screen_text" event, replacing an earlier link; true
// when the frame exists.
bool link_screen_text(const Db& db, int64_t frame_id, int64_t event_id);

// The newest visible frames of the last `window_ms` (a negative window is the
// current instant), at most `limit`.
std::vector<FrameSummary> list_screen_frames(const Db& db, int64_t window_ms, int64_t limit);

// For each given event a visible frame carries as OCR or accessibility event, the newest such frame.
std::unordered_map<int64_t, int64_t> frame_ids_for_events(const Db& db, std::span<const int64_t> event_ids);

}  // namespace ombrix_core::daemon::db::screen_frames
