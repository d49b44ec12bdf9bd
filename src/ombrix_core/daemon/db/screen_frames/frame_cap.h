#pragma once

#include <string_view>

#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db {
class Db;
}

namespace ombrix_core::daemon::db::screen_frames {

// The stored pictures may total at most this many bytes.
inline constexpr int64_t kFrameCapBytes = 2'147'483'647;

// After frames were deleted, on the connection the caller holds: while the cap
// is marked reached, settles the mark from the stored total. A failed read
// keeps the mark and is noted under `operation`.
void refresh_frame_cap_in(const Db& db, ombrix_memory::sqlite::Connection& connection, std::string_view operation);

}  // namespace ombrix_core::daemon::db::screen_frames
