#include "ombrix_memory/dictation_stats.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/transaction.h"
#include "ombrix_memory/testing/local_offset.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::dictation_stats {
namespace {

constexpr int64_t kHour = 3'600'000;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// 2027-01-15 12:00 UTC.
constexpr int64_t kNow = 1'799'928'000'000;

class DictationStatsSummary : public testing::MigratedMemoryTest {
 protected:
  void dictation(int64_t ended_at_ms, int64_t words = 1, int64_t characters = 0, int64_t speech_ms = 1000) {
    testing::run(db_, "INSERT INTO dictation_stats (ended_at_ms, words, characters, speech_ms) VALUES (?1, ?2, ?3, ?4)",
                 ended_at_ms, words, characters, speech_ms);
  }

  DictationStats summarise(int64_t now = kNow) {
    auto stats = summary(db_, now);
    EXPECT_TRUE(stats) << stats.error().to_string();
    return stats.value_or(DictationStats{});
  }
};

TEST_F(DictationStatsSummary, AnEmptyTableIsAllZeros) {
  EXPECT_EQ(to_json(summarise()).dump(),
            R"({"words":0,"characters":0,"total":0,"unit":"words","per_minute":null,"speech_ms":0,)"
            R"("dictations":0,"streak_days":0,"time_saved_ms":0})");
}

TEST_F(DictationStatsSummary, TotalsRateAndTimeSaved) {
  struct Row {
    int64_t words, characters, speech_ms;
  };
  struct Case {
    std::string name;
    std::vector<Row> rows;
    uint64_t total;
    Unit unit;
    std::optional<uint32_t> per_minute;
    uint64_t time_saved_ms;
  };
  const Case cases[] = {
      {"120 words in a minute", {{120, 0, 60'000}}, 120, Unit::Words, 120, 120'000},
      {"under ten seconds of speech has no rate", {{20, 0, 9'999}}, 20, Unit::Words, std::nullopt, 20'001},
      {"ten seconds has one", {{100, 0, 10'000}}, 100, Unit::Words, 600, 140'000},
      {"more characters than words", {{10, 0, 5'000}, {0, 30, 5'000}}, 40, Unit::Characters, 240, 27'500},
      {"as many characters as words", {{3, 3, 1'000}}, 6, Unit::Words, std::nullopt, 5'750},
      {"a rate rounds halves up", {{1, 0, 40'000}}, 1, Unit::Words, 2, 0},
      {"speaking longer than typing saves nothing", {{2, 0, 10'000}}, 2, Unit::Words, 12, 0},
      {"huge figures saturate instead of wrapping",
       {{kMax, 0, 10'000}, {0, kMax, 10'000}},
       std::numeric_limits<uint64_t>::max() - 1,
       Unit::Words,
       std::numeric_limits<uint32_t>::max(),
       std::numeric_limits<uint64_t>::max()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::run(db_, "DELETE FROM dictation_stats");
    for (const Row& row : c.rows) dictation(kNow, row.words, row.characters, row.speech_ms);

    const DictationStats stats = summarise();

    EXPECT_EQ(stats.total, c.total);
    EXPECT_EQ(stats.words + stats.characters, c.total);
    EXPECT_EQ(stats.unit, c.unit);
    EXPECT_EQ(stats.per_minute, c.per_minute);
    EXPECT_EQ(stats.time_saved_ms, c.time_saved_ms);
    EXPECT_EQ(stats.dictations, c.rows.size());
  }
}

TEST_F(DictationStatsSummary, StreakCountsDaysThatBeginAtFiveInTheMorning) {
  // Local time is UTC+9: 05:00 local is 20:00 UTC of the day before.
  const testing::ScopedLocalOffset tokyo(9 * 3600);
  const int64_t today_5am = kNow - 16 * kHour;  // kNow is 21:00 local
  struct Case {
    std::string name;
    std::vector<int64_t> ended;  // unix ms
    uint32_t streak;
  };
  const Case cases[] = {
      {"today, yesterday and the day before", {today_5am + 1, today_5am - kDay, today_5am - 2 * kDay}, 3},
      {"several on one day count once", {today_5am, today_5am + kHour, today_5am - kDay, today_5am - kDay + 1}, 2},
      {"yesterday and the day before, none yet today", {today_5am - 1, today_5am - kDay - 1}, 2},
      {"only two days ago", {today_5am - kDay - 1}, 0},
      {"today and two days ago", {today_5am, today_5am - kDay - 1}, 1},
      {"04:59 belongs to the day before", {today_5am - 60'000, today_5am - kDay - 1}, 2},
      {"05:00 to the same day", {today_5am, today_5am - kDay - 1}, 1},
      {"later than now is left out", {kNow + 1, today_5am - 1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::run(db_, "DELETE FROM dictation_stats");
    for (int64_t ended : c.ended) dictation(ended);

    const DictationStats stats = summarise();

    EXPECT_EQ(stats.streak_days, c.streak);
    EXPECT_EQ(stats.dictations, c.ended.size()) << "every row counts in the totals";
  }
}

TEST_F(DictationStatsSummary, ReadsInsideTheCallersTransactionAndLeavesItOpen) {
  dictation(kNow, 5);
  auto transaction = sqlite::Transaction::begin(db_);
  ASSERT_TRUE(transaction) << transaction.error().to_string();
  dictation(kNow, 7);

  EXPECT_EQ(summarise().words, 12u);

  EXPECT_FALSE(db_.is_autocommit());
  ASSERT_TRUE(std::move(*transaction).roll_back());
  EXPECT_EQ(summarise().words, 5u);
  EXPECT_TRUE(db_.is_autocommit()) << "its own read transaction ended";
}

}  // namespace
}  // namespace ombrix_memory::dictation_stats
