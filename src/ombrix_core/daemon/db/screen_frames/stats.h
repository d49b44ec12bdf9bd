#pragma once

#include <cstdint>

#include "ombrix_memory/screen_frames/store.h"

namespace ombrix_core::daemon::db {
class Db;
}

// How much the screen-frame cache holds. Reads only; a fault is noted under
// the operation's name and answered as zeros, like an empty cache.
namespace ombrix_core::daemon::db::screen_frames {

using ombrix_memory::screen_frames::FrameStats;

// Picture bytes and frame count with from_ms <= created_at_ms <= to_ms, own frames included.
int64_t screen_frame_bytes_in_range(const Db& db, int64_t from_ms, int64_t to_ms);
int64_t screen_frames_count_in_range(const Db& db, int64_t from_ms, int64_t to_ms);

// The whole cache, own frames included, on the recall reader when the handle has one.
FrameStats screen_frame_stats(const Db& db);

// The frames that show this program, which no list shows.
FrameStats hidden_self_screen_frame_stats(const Db& db);

}  // namespace ombrix_core::daemon::db::screen_frames
