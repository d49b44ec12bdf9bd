#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The intent a free-text question carries before any memory is searched: the
// relative time it names (English and Japanese), whether it asks about what
// was on screen, and how an evidence source is labelled. Pure functions of the
// text and the instants and offset passed in: no database, no clock, no
// time-zone rules.
namespace ombrix_memory::search::filtering {

// Unix milliseconds: start inclusive, end exclusive.
struct TimeWindow {
  int64_t start_ms = 0;
  int64_t end_ms = 0;

  bool operator==(const TimeWindow&) const = default;
};

// The window a relative time phrase of `query` names (yesterday, 3日前, last
// week, 今年, ...), or none. `yesterday_start_ms` and `today_start_ms` are the
// local midnights that began yesterday and today, and `utc_offset_secs` the
// local offset from UTC at today's midnight, which gives today's calendar date
// for weeks, months and years. Every window is built from the midnights and
// `now_ms` by whole days of 86,400,000 ms.
std::optional<TimeWindow> query_time_window(std::string_view query, int64_t now_ms, int64_t yesterday_start_ms,
                                            int64_t today_start_ms, int32_t utc_offset_secs);

// Whether the question is about what was shown on the screen.
bool query_asks_about_screen(std::string_view query);

// Whether visual recall should be consulted: the question asks about the
// screen, or it names a time and a screen word (screen, window, see, look,
// show, display, app).
bool query_wants_visual_recall(std::string_view query, int64_t now_ms, int64_t yesterday_start_ms,
                               int64_t today_start_ms, int32_t utc_offset_secs);

// The short label printed beside evidence from `source` ("gmail" -> "mail");
// an unknown source is its own label. Case-sensitive.
std::string evidence_source_label(std::string_view source);

}  // namespace ombrix_memory::search::filtering
