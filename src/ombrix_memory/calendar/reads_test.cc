#include "ombrix_memory/calendar/reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/calendar/test_rows.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::calendar {
namespace {

using test_rows::add_occurrence;
using testing::run;

constexpr int64_t kMinute = 60'000;
constexpr int64_t kTen = 10 * 60 * kMinute;  // 10:00 on day zero

const std::vector<Attendee> kDeclinedByMe = {{"me@example.com", "Me", "declined", true},
                                             {"ann@example.com", "Ann", std::nullopt, false}};

std::vector<int64_t> ids(const std::vector<Occurrence>& occurrences) {
  std::vector<int64_t> out;
  for (const auto& o : occurrences) out.push_back(o.id);
  return out;
}

class CalendarReadsTest : public testing::MigratedMemoryTest {
 protected:
  std::optional<int64_t> at(int64_t moment) {
    auto found = occurrence_at(db_, moment);
    EXPECT_TRUE(found) << found.error().to_string();
    return found && *found ? std::optional((*found)->id) : std::nullopt;
  }
};

TEST_F(CalendarReadsTest, OccurrenceAtPrefersTheNearestStartWithinTheLead) {
  const int64_t started_earlier = add_occurrence(db_, "a", kTen - 60 * kMinute, kTen + 30 * kMinute);
  const int64_t soon = add_occurrence(db_, "b", kTen + 5 * kMinute, kTen + 60 * kMinute, kDeclinedByMe);
  add_occurrence(db_, "c", kTen + 11 * kMinute, kTen + 60 * kMinute);
  add_occurrence(db_, "d", kTen - kMinute, kTen + kMinute, {}, /*all_day=*/true);
  add_occurrence(db_, "e", kTen, kTen + kMinute, {}, false, "Other calendar", "outlook");
  run(db_, "UPDATE calendar_occurrences SET status = 'cancelled' WHERE external_id = 'e'");

  EXPECT_EQ(at(kTen), soon);
  run(db_, "DELETE FROM calendar_occurrences WHERE id = ?1", soon);
  EXPECT_EQ(at(kTen), started_earlier);
  EXPECT_EQ(at(kTen + 60 * kMinute), std::nullopt);  // every event has ended
}

TEST_F(CalendarReadsTest, AgendaOverlapsEachWindowAndLeavesOutDeclinedEvents) {
  const AgendaWindow window{kTen, kTen + 60 * kMinute, 0, 24 * 60 * kMinute, 50};
  const int64_t inside = add_occurrence(db_, "inside", kTen + 10 * kMinute, kTen + 20 * kMinute);
  add_occurrence(db_, "ends-at-start", kTen - 30 * kMinute, kTen);
  const int64_t all_day = add_occurrence(db_, "all-day", 0, 24 * 60 * kMinute, {}, true);
  add_occurrence(db_, "all-day-before", -24 * 60 * kMinute, 0, {}, true);
  const int64_t declined = add_occurrence(db_, "declined", kTen, kTen + 30 * kMinute, kDeclinedByMe);
  add_occurrence(db_, "other-source", kTen, kTen + 30 * kMinute, {}, false, "x", "outlook");

  auto agenda = agenda_with_ids(db_, window, std::nullopt);
  ASSERT_TRUE(agenda) << agenda.error().to_string();
  EXPECT_EQ(ids(*agenda), (std::vector<int64_t>{all_day, inside}));
  EXPECT_EQ(agenda_count_with_ids(db_, window, std::nullopt).value(), 2u);

  const std::string only_inside = "[" + std::to_string(inside) + "," + std::to_string(declined) + "]";
  EXPECT_EQ(ids(agenda_with_ids(db_, window, only_inside).value()), std::vector<int64_t>{inside});
  EXPECT_EQ(agenda_count_with_ids(db_, window, only_inside).value(), 1u);

  auto upcoming_list = upcoming(db_, kTen - 1, kTen + 60 * kMinute);
  ASSERT_TRUE(upcoming_list);
  EXPECT_EQ(ids(*upcoming_list), (std::vector<int64_t>{declined, inside}));
}

TEST_F(CalendarReadsTest, AgendaLimitIsClampedBetweenOneAndTwoHundred) {
  run(db_,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 205) "
      "INSERT INTO calendar_occurrences (source, external_id, start_at, end_at, created_at, updated_at) "
      "SELECT 'gcal', 'e' || i, ?1 + i, ?1 + i + 1, 1, 1 FROM n",
      kTen);
  for (auto [limit, listed] : {std::pair<uint32_t, size_t>{0, 1}, {7, 7}, {199, 199}, {500, 200}}) {
    const AgendaWindow window{kTen, kTen + kMinute, 0, 0, limit};
    EXPECT_EQ(agenda_with_ids(db_, window, std::nullopt).value().size(), listed) << limit;
    EXPECT_EQ(agenda_count_with_ids(db_, window, std::nullopt).value(), 205u);
  }
}

TEST_F(CalendarReadsTest, UpcomingIsHalfOpenAndSkipsZeroLengthEvents) {
  const int64_t at_until = add_occurrence(db_, "until", kTen + kMinute, kTen + 2 * kMinute);
  add_occurrence(db_, "at-after", kTen, kTen + kMinute);
  add_occurrence(db_, "instant", kTen + kMinute, kTen + kMinute);
  EXPECT_EQ(ids(upcoming(db_, kTen, kTen + kMinute).value()), std::vector<int64_t>{at_until});
}

}  // namespace
}  // namespace ombrix_memory::calendar
