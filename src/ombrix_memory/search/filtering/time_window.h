#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The relative time a free-text question names, in English and Japanese: a
// pure function of the text and the instants and offset passed in, with no
// database, no clock and no time-zone rules.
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

}  // namespace ombrix_memory::search::filtering
