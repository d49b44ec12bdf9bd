#include "ombrix_memory/search/filtering/time_window.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "ombrix_memory/search/filtering/test_instants.h"

namespace ombrix_memory::search::filtering {

// Readable failures: the two instants rather than raw bytes.
void PrintTo(const TimeWindow& window, std::ostream* out) {
  *out << "[" << window.start_ms << ", " << window.end_ms << ")";
}

namespace {

using test_instants::D;
using test_instants::kNow;
using test_instants::kTokyoOffsetSecs;
using test_instants::midnight;
using test_instants::T;
using test_instants::Y;

std::optional<TimeWindow> window(const std::string& query, int64_t today = T, int64_t now = kNow) {
  return query_time_window(query, now, today - D, today, kTokyoOffsetSecs);
}

TEST(QueryTimeWindow, ReadsDayPhrases) {
  const struct {
    std::string query;
    std::optional<TimeWindow> expected;
  } cases[] = {
      {"what did I do the day before yesterday", TimeWindow{Y - D, Y}},
      {"一昨日の会議", TimeWindow{Y - D, Y}},
      {"おとといのメモ", TimeWindow{Y - D, Y}},
      {"Yesterday's notes", TimeWindow{Y, T}},
      {"昨日の会議", TimeWindow{Y, T}},
      {"yesterdays notes", std::nullopt},
      {"3日前", TimeWindow{T - 3 * D, T - 2 * D}},
      {"三日前", TimeWindow{T - 3 * D, T - 2 * D}},
      {"３日前", TimeWindow{T - 3 * D, T - 2 * D}},
      {"3 days ago", TimeWindow{T - 3 * D, T - 2 * D}},
      {"1 day ago", TimeWindow{T - D, T}},
      {"十日前", TimeWindow{T - 10 * D, T - 9 * D}},
      {"二十日前", TimeWindow{T - 20 * D, T - 19 * D}},
      {"三十一日前", TimeWindow{T - 31 * D, T - 30 * D}},
      {"last 3 days", TimeWindow{kNow - 3 * D, kNow}},
      {"Past 1 day", TimeWindow{kNow - D, kNow}},
      {"過去7日", TimeWindow{kNow - 7 * D, kNow}},
      {"last three days", std::nullopt},
      {"last  3 days", std::nullopt},
      {"過去 7日", std::nullopt},
      {"today", TimeWindow{T, kNow}},
      {"this morning", TimeWindow{T, kNow}},
      {"今朝のメール", TimeWindow{T, kNow}},
      {"todays", std::nullopt},
      {"what about the budget", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(window(c.query), c.expected) << c.query;
}

TEST(QueryTimeWindow, OutOfRangeCountsFallThroughToLaterPhrases) {
  EXPECT_EQ(window("0 days ago"), std::nullopt);
  EXPECT_EQ(window("400日前"), std::nullopt);
  EXPECT_EQ(window("過去10000日"), std::nullopt);
  // The first number found ends the search even when out of range.
  EXPECT_EQ(window("0日前 and 3日前"), std::nullopt);
  EXPECT_EQ(window("400日前 today"), (TimeWindow{T, kNow}));
  // A marker without a number is skipped in favour of a later occurrence.
  EXPECT_EQ(window("日前 2日前"), (TimeWindow{T - 2 * D, T - D}));
}

TEST(QueryTimeWindow, ReadsWeeksMonthsAndYears) {
  // Thursday: Monday is three days before.
  const int64_t monday = T - 3 * D;
  const int64_t december = T - 16 * D;
  const int64_t january = T - 350 * D;
  const struct {
    std::string query;
    TimeWindow expected;
  } cases[] = {
      {"the week before last", {monday - 14 * D, monday - 7 * D}},
      {"先々週", {monday - 14 * D, monday - 7 * D}},
      {"last week", {monday - 7 * D, monday}},
      {"先週の会議", {monday - 7 * D, monday}},
      {"last month", {december - 30 * D, december}},
      {"今月", {december, kNow}},
      {"last year", {january - 365 * D, january}},
      {"今年", {january, kNow}},
  };
  for (const auto& c : cases) EXPECT_EQ(window(c.query), c.expected) << c.query;

  const int64_t a_monday = midnight(20801);  // 2026-12-14
  EXPECT_EQ(window("this week", a_monday, a_monday + D / 2), (TimeWindow{a_monday, a_monday + D / 2}));
  const int64_t mid_january = midnight(20468);  // 2026-01-15
  EXPECT_EQ(window("last month", mid_january), (TimeWindow{mid_january - 14 * D - 31 * D, mid_january - 14 * D}));
  const int64_t march_2025 = midnight(20157);  // 2025-03-10: after the leap year 2024
  EXPECT_EQ(window("previous month", march_2025), (TimeWindow{march_2025 - 9 * D - 28 * D, march_2025 - 9 * D}));
  EXPECT_EQ(window("last year", march_2025), (TimeWindow{march_2025 - 68 * D - 366 * D, march_2025 - 68 * D}));
  EXPECT_EQ(window("today", T, T), (TimeWindow{T, T}));
}

// An English phrase inside a longer word is not the phrase: "last weekend" is
// not last week. Japanese is written without spaces, so its phrases match
// anywhere, and 先週末 (last weekend) still reads as last week.
TEST(QueryTimeWindow, EnglishPhrasesMatchWholeWordsOnly) {
  const int64_t monday = T - 3 * D;
  const int64_t december = T - 16 * D;
  const struct {
    std::string query;
    std::optional<TimeWindow> expected;
  } cases[] = {
      {"what did I do last weekend", std::nullopt},
      {"plans for this weekend", std::nullopt},
      {"the weekly review of the previous weekend", std::nullopt},
      {"this weekly report", std::nullopt},
      {"last monthly close", std::nullopt},
      {"this yearbook", std::nullopt},
      {"the blast 3 days ago", TimeWindow{T - 3 * D, T - 2 * D}},
      {"blast 3 days", std::nullopt},
      {"past 2 dayshifts", std::nullopt},
      {"2 days agone", std::nullopt},
      {"hosted today", TimeWindow{T, kNow}},
      {"the earlier todays", std::nullopt},
      {"this morningstar", std::nullopt},
      {"last week's notes", TimeWindow{monday - 7 * D, monday}},
      {"(last week)", TimeWindow{monday - 7 * D, monday}},
      {"LAST MONTH", TimeWindow{december - 30 * D, december}},
      {"in the last 3 days.", TimeWindow{kNow - 3 * D, kNow}},
      {"last weekend, or last week", TimeWindow{monday - 7 * D, monday}},
      {"先週末の予定", TimeWindow{monday - 7 * D, monday}},
      {"今週末", TimeWindow{monday, kNow}},
      {"abc先週", TimeWindow{monday - 7 * D, monday}},
  };
  for (const auto& c : cases) EXPECT_EQ(window(c.query), c.expected) << c.query;
}

// Local midnights span 26 hours of UTC: 00:00 on Monday 14 December in
// Auckland's summer (UTC+13) is 11:00 UTC on Sunday the 13th, and at UTC-12 it
// is 12:00 UTC on the Monday itself. Whatever the offset, every window must
// start on the local midnight the local calendar names.
TEST(QueryTimeWindow, CalendarWindowsFollowTheLocalDateAtEveryOffset) {
  const struct {
    std::string name;
    int64_t days_since_epoch;
    int64_t days_since_monday;
    int64_t days_since_first_of_month;
    int64_t previous_month_days;
    int64_t days_since_new_year;
  } dates[] = {
      {"Monday 2026-12-14", 20801, 0, 13, 30, 347},
      {"Friday 2027-01-01", 20819, 4, 0, 31, 0},
      {"Wednesday 2028-03-01", 21244, 2, 0, 29, 60},  // after a leap February
  };
  for (const auto& date : dates) {
    for (int32_t hours = -12; hours <= 14; ++hours) {
      const int64_t today = date.days_since_epoch * D - int64_t{hours} * 3'600'000;
      const int64_t now = today + 1;
      const auto at = [&](const std::string& query) {
        return query_time_window(query, now, today - D, today, hours * 3'600);
      };
      SCOPED_TRACE(date.name + " at UTC" + (hours < 0 ? "" : "+") + std::to_string(hours));
      const int64_t monday = today - date.days_since_monday * D;
      const int64_t month = today - date.days_since_first_of_month * D;
      const int64_t new_year = today - date.days_since_new_year * D;
      EXPECT_EQ(at("this week"), (TimeWindow{monday, now}));
      EXPECT_EQ(at("last week"), (TimeWindow{monday - 7 * D, monday}));
      EXPECT_EQ(at("this month"), (TimeWindow{month, now}));
      EXPECT_EQ(at("last month"), (TimeWindow{month - date.previous_month_days * D, month}));
      EXPECT_EQ(at("this year"), (TimeWindow{new_year, now}));
      EXPECT_EQ(at("last year"), (TimeWindow{new_year - 365 * D, new_year}));
    }
  }
}

}  // namespace
}  // namespace ombrix_memory::search::filtering
