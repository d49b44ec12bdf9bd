#include "ombrix_memory/search/filtering/time_window.h"

#include <string>

#include "ombrix_memory/search/filtering/civil_date.h"
#include "ombrix_memory/search/filtering/counts.h"
#include "ombrix_memory/search/filtering/words.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::filtering {
namespace {

constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kMaxDays = 366;

bool in_day_range(const std::optional<int64_t>& days) { return days && *days >= 1 && *days <= kMaxDays; }

// Weeks, months and years, measured back from today's local midnight.
std::optional<TimeWindow> calendar_window(std::u32string_view text, int64_t now_ms, int64_t today,
                                         int32_t utc_offset_secs) {
  // Today's date is the local date of its midnight. No fixed shift of the UTC
  // instant can stand in for the offset: local midnights span 26 hours of UTC
  // (UTC-12 to UTC+14), so at one end or the other any shift lands on the
  // neighbouring date.
  const CivilDate date = civil_from_days(floor_div(today + int64_t{utc_offset_secs} * 1000, kDayMs));
  const int64_t monday = today - date.weekday * kDayMs;
  const int64_t month_start = today - (date.day - 1) * kDayMs;
  const int64_t year_start = today - date.day_of_year * kDayMs;
  if (contains_phrase(text, {U"先々週", U"week before last"})) {
    return TimeWindow{monday - 14 * kDayMs, monday - 7 * kDayMs};
  }
  if (contains_phrase(text, {U"先週", U"last week", U"previous week"})) {
    return TimeWindow{monday - 7 * kDayMs, monday};
  }
  if (contains_phrase(text, {U"今週", U"this week"})) return TimeWindow{monday, now_ms};
  if (contains_phrase(text, {U"先月", U"last month", U"previous month"})) {
    return TimeWindow{month_start - days_in_month(date.year, date.month) * kDayMs, month_start};
  }
  if (contains_phrase(text, {U"今月", U"this month"})) return TimeWindow{month_start, now_ms};
  if (contains_phrase(text, {U"去年", U"昨年", U"last year"})) {
    const int64_t length = is_leap_year(date.year - 1) ? 366 : 365;
    return TimeWindow{year_start - length * kDayMs, year_start};
  }
  if (contains_phrase(text, {U"今年", U"this year"})) return TimeWindow{year_start, now_ms};
  return std::nullopt;
}

}  // namespace

std::optional<TimeWindow> query_time_window(std::string_view query, int64_t now_ms, int64_t yesterday_start_ms,
                                            int64_t today_start_ms, int32_t utc_offset_secs) {
  const std::u32string text = ombrix_redact::unicode::code_points(terms::normalize(query));
  const int64_t yesterday = yesterday_start_ms;
  const int64_t today = today_start_ms;
  if (contains_phrase(text, {U"一昨日", U"おととい", U"day before yesterday"})) {
    return TimeWindow{yesterday - (today - yesterday), yesterday};
  }
  if (contains_phrase(text, {U"yesterday", U"昨日", U"きのう"})) return TimeWindow{yesterday, today};

  std::optional<int64_t> days_ago = count_before(text, {U"日前"});
  if (!days_ago) days_ago = count_before(text, {U" days ago", U" day ago"});
  if (in_day_range(days_ago)) return TimeWindow{today - *days_ago * kDayMs, today - *days_ago * kDayMs + kDayMs};

  std::optional<int64_t> past_days = count_after(text, {U"過去"}, {U"日"});
  if (!past_days) past_days = count_after(text, {U"last ", U"past "}, {U" days", U" day"});
  if (in_day_range(past_days)) return TimeWindow{now_ms - *past_days * kDayMs, now_ms};

  if (contains_phrase(text,
                      {U"today", U"this morning", U"earlier today", U"今日", U"本日", U"今朝", U"きょう"})) {
    return TimeWindow{today, now_ms};
  }
  return calendar_window(text, now_ms, today, utc_offset_secs);
}

}  // namespace ombrix_memory::search::filtering
