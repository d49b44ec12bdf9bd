#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The user deleting saved screens: one frame, or every frame of this
// program's own windows. A frame goes with the text events only it needed;
// accessibility events and events of other sources stay. Each deletion is all
// or nothing, and the hot layer follows the events it removed or left.
namespace ombrix_core::daemon::db::screen_frames {

// True when the frame existed and was deleted, false when there was none.
std::expected<bool, std::string> delete_screen_frame(const Db& db, int64_t frame_id);

// The number of frames of this program's own windows deleted.
std::expected<uint64_t, std::string> delete_hidden_self_screen_frames(const Db& db);

// Brings one event a deletion touched up to date in the hot layer, on the
// connection the deleting operation holds: removed when it is gone, refreshed
// when another frame or capture kept it.
void reconcile_deleted_screen_event(const Db& db, ombrix_memory::sqlite::Connection& connection, int64_t event_id);

}  // namespace ombrix_core::daemon::db::screen_frames
