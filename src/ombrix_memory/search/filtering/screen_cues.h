#pragma once

#include <cstdint>
#include <string_view>

// Whether a free-text question is about what was on the screen.
namespace ombrix_memory::search::filtering {

// Whether the question is about what was shown on the screen.
bool query_asks_about_screen(std::string_view query);

// Whether visual recall should be consulted: the question asks about the
// screen, or it names a time (as query_time_window reads it, from the same
// instants and offset) and a screen word (screen, window, see, look, show,
// display, app).
bool query_wants_visual_recall(std::string_view query, int64_t now_ms, int64_t yesterday_start_ms,
                               int64_t today_start_ms, int32_t utc_offset_secs);

}  // namespace ombrix_memory::search::filtering
