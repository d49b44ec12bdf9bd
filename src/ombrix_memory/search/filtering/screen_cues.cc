#include "ombrix_memory/search/filtering/screen_cues.h"

#include <algorithm>
#include <initializer_list>

#include "ombrix_memory/ascii.h"
#include "ombrix_memory/search/filtering/time_window.h"
#include "ombrix_memory/search/filtering/words.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::filtering {
namespace {

bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  return std::ranges::any_of(phrases, [&](std::string_view phrase) { return text.find(phrase) != text.npos; });
}

}  // namespace

bool query_asks_about_screen(std::string_view query) {
  return contains_any(ascii_lower(query), {"on my screen", "on screen", "what was on", "what did i see", "shown on",
                                           "displayed on", "looking at", "on my display"});
}

bool query_wants_visual_recall(std::string_view query, int64_t now_ms, int64_t yesterday_start_ms,
                               int64_t today_start_ms, int32_t utc_offset_secs) {
  if (query_asks_about_screen(query)) return true;
  if (!query_time_window(query, now_ms, yesterday_start_ms, today_start_ms, utc_offset_secs)) return false;
  return contains_phrase(ombrix_redact::unicode::code_points(ascii_lower(query)),
                         {U"screen", U"window", U"see", U"look", U"show", U"display", U"app"});
}

}  // namespace ombrix_memory::search::filtering
