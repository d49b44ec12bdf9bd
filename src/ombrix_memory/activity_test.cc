#include "ombrix_memory/activity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "ombrix_memory/testing/sql.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::activity {
namespace {

class DashboardActivity : public testing::StateMemoryTest {
 protected:
  void record(int64_t event_id, int64_t latest, const std::vector<Credit>& credits) {
    auto recorded = record_capture_credits(db_, event_id, latest, credits);
    ASSERT_TRUE(recorded) << recorded.error().to_string();
  }

  std::vector<std::string> credits() {
    return testing::column_texts(db_,
                                 "SELECT printf('%d|%s|%d|%d', event_id, local_date, captured_ms, latest_activity_ms) "
                                 "FROM dashboard_activity_credits ORDER BY event_id, local_date");
  }

  std::vector<DayUsage> usage(std::string_view from, std::string_view to) {
    auto days = day_usage_between(db_, from, to);
    EXPECT_TRUE(days) << days.error().to_string();
    return days.value_or(std::vector<DayUsage>{});
  }

  const int64_t event_ = add_event("typing");
};

TEST_F(DashboardActivity, CreditsAccumulatePerEventAndDayKeepingTheLatestActivity) {
  record(event_, 9'000, {{"2027-03-01", 3'000}});
  record(event_, 8'000, {{"2027-03-01", 2'000}, {"2027-03-02", 500}});

  EXPECT_EQ(credits(), (std::vector<std::string>{std::to_string(event_) + "|2027-03-01|5000|9000",
                                                 std::to_string(event_) + "|2027-03-02|500|8000"}));
}

TEST_F(DashboardActivity, CreditsOfNoTimeAreSkipped) {
  record(event_, 9'000, {{"2027-03-01", 0}, {"2027-03-02", -40}});
  EXPECT_TRUE(credits().empty());

  record(event_, 9'000, {{"2027-03-01", 0}, {"2027-03-02", 700}});
  EXPECT_EQ(credits(), std::vector<std::string>{std::to_string(event_) + "|2027-03-02|700|9000"});
}

TEST_F(DashboardActivity, ATotalSaturatesInsteadOfWrapping) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  record(event_, 1, {{"2027-03-01", kMax - 10}});
  record(event_, 1, {{"2027-03-01", 11}});
  record(event_, 1, {{"2027-03-01", kMax}});

  EXPECT_EQ(testing::scalar_int(db_, "SELECT captured_ms FROM dashboard_activity_credits"), kMax);
}

TEST_F(DashboardActivity, ACreditForAnUnknownEventIsRefused) {
  auto recorded = record_capture_credits(db_, event_ + 100, 1, std::vector<Credit>{{"2027-03-01", 10}});

  ASSERT_FALSE(recorded);
  EXPECT_EQ(recorded.error().primary_code(), 19) << recorded.error().to_string();  // SQLITE_CONSTRAINT
}

TEST_F(DashboardActivity, DayUsageSumsEachDayInRangeAndFollowsDeletedEvents) {
  const int64_t other = add_event("reading");
  record(event_, 1, {{"2027-02-28", 100}, {"2027-03-01", 1'000}, {"2027-03-03", 30}, {"2027-03-04", 7}});
  record(other, 1, {{"2027-03-01", 250}, {"2027-03-03", 5}});

  EXPECT_EQ(usage("2027-03-01", "2027-03-03"), (std::vector<DayUsage>{{"2027-03-01", 1'250}, {"2027-03-03", 35}}));

  testing::run(db_, "DELETE FROM event_log WHERE id = ?1", event_);
  EXPECT_EQ(usage("2027-03-01", "2027-03-03"), (std::vector<DayUsage>{{"2027-03-01", 250}, {"2027-03-03", 5}}));
}

}  // namespace
}  // namespace ombrix_memory::activity
