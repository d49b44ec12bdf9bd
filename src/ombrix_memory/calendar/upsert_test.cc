#include "ombrix_memory/calendar/upsert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/calendar/reads.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::calendar {
namespace {

using testing::scalar_int;
using testing::scalar_text;

class CalendarUpsertTest : public testing::MigratedMemoryTest {};

TEST_F(CalendarUpsertTest, ASecondSyncRewritesTheRowInPlace) {
  const std::vector<Attendee> first_guests = {{"ann@example.com", "Ann", std::nullopt, false}};
  auto first = upsert(db_,
                      OccurrenceUpsert{77, "gcal", "evt-1", first_guests, "Plan", 1'000, 2'000, "Room 1", false,
                                       false},
                      100);
  ASSERT_TRUE(first && first->has_value()) << (first ? "" : first.error().to_string());

  const std::vector<Attendee> second_guests = {};
  auto second = upsert(db_,
                       OccurrenceUpsert{std::nullopt, "gcal", "evt-1", second_guests, std::nullopt, 5'000, 4'000,
                                        std::nullopt, true, true},
                       200);
  ASSERT_TRUE(second && second->has_value());
  EXPECT_EQ(**second, **first);
  EXPECT_EQ(scalar_text(db_,
                        "SELECT event_id || ' ' || created_at || ' ' || updated_at || ' ' || end_at || ' ' || status "
                        "|| ' ' || attendees FROM calendar_occurrences"),
            "77 100 200 5000 cancelled []");
  auto read = get(db_, **first);
  ASSERT_TRUE(read && read->has_value());
  EXPECT_EQ(**read, (Occurrence{**first, "evt-1", std::nullopt, 5'000, 5'000, true, std::nullopt, {}, true}));
}

TEST_F(CalendarUpsertTest, BlankExternalIdWritesNothing) {
  const std::vector<Attendee> none;
  auto blank = upsert(db_, OccurrenceUpsert{1, "gcal", " \t ", none, "x", 1, 2, std::nullopt, false, false}, 1);
  ASSERT_TRUE(blank);
  EXPECT_FALSE(blank->has_value());
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM calendar_occurrences"), 0);
}

TEST_F(CalendarUpsertTest, UnparseableStoredAttendeesReadAsNone) {
  testing::run(db_,
               "INSERT INTO calendar_occurrences (source, external_id, start_at, end_at, attendees, created_at, "
               "updated_at) VALUES ('gcal', 'e', 1, 2, 'not json', 1, 1)");
  auto read = get(db_, db_.last_insert_rowid());
  ASSERT_TRUE(read && read->has_value()) << (read ? "" : read.error().to_string());
  EXPECT_TRUE((*read)->attendees.empty());
}

}  // namespace
}  // namespace ombrix_memory::calendar
