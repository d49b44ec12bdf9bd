#include "ombrix_memory/calendar/names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/ascii.h"
#include "ombrix_memory/browser_provenance/test_rows.h"
#include "ombrix_memory/calendar/test_rows.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::calendar {
namespace {

using test_rows::add_occurrence;
using testing::run;

class CalendarNamesTest : public testing::MigratedMemoryTest {
 protected:
  int64_t session_for(int64_t occurrence) {
    const int64_t session = browser_provenance::test_rows::add_session(db_);
    run(db_, "UPDATE sessions SET calendar_occurrence_id = ?2 WHERE id = ?1", session, occurrence);
    return session;
  }
  std::vector<std::string> names_of(int64_t session) {
    auto names = session_attendee_names(db_, session);
    EXPECT_TRUE(names) << names.error().to_string();
    return names.value_or(std::vector<std::string>{"<error>"});
  }
};

TEST_F(CalendarNamesTest, KnownPeopleNameTheirAddressesAndNamesAreGivenOnce) {
  run(db_,
      "INSERT INTO people (display_name, emails, confidence, created_at, updated_at, last_evidence_at) "
      "VALUES ('Ann Lee', '[\"ANN@example.com\"]', 0.9, 1, 1, 1), ('  ', '[\"blank@example.com\"]', 0.9, 1, 1, 1)");
  const int64_t occurrence = add_occurrence(db_, "e", 0, 1,
                                            {{"me@example.com", "Me", std::nullopt, true},
                                             {" ann@example.com ", "Annie", std::nullopt, false},
                                             {std::nullopt, " Bo ", std::nullopt, false},
                                             {"", "bo", std::nullopt, false},
                                             {"blank@example.com", "Cy", std::nullopt, false},
                                             {"nobody@example.com", std::nullopt, std::nullopt, false},
                                             {std::nullopt, "   ", std::nullopt, false}});
  EXPECT_EQ(names_of(session_for(occurrence)), (std::vector<std::string>{"Ann Lee", "Bo", "Cy"}));
}

TEST_F(CalendarNamesTest, SessionsWithoutAnOccurrenceHaveNoNames) {
  const int64_t plain = browser_provenance::test_rows::add_session(db_);
  EXPECT_TRUE(names_of(plain).empty());
  EXPECT_TRUE(names_of(plain + 1).empty());
  EXPECT_TRUE(names_of(session_for(999)).empty());
}

TEST_F(CalendarNamesTest, SelfEmailIsTheMostInvitedSpellingTiesToTheLatest) {
  EXPECT_EQ(self_email(db_).value(), std::nullopt);
  add_occurrence(db_, "1", 10, 20, {{"old@example.com", std::nullopt, std::nullopt, true}});
  add_occurrence(db_, "2", 30, 40, {{"new@example.com", std::nullopt, std::nullopt, true}});
  EXPECT_EQ(self_email(db_).value(), "new@example.com");

  add_occurrence(db_, "3", 5, 6, {{"OLD@example.com", std::nullopt, std::nullopt, true},
                                  {"them@example.com", std::nullopt, std::nullopt, false}});
  auto most = self_email(db_);
  ASSERT_TRUE(most && most->has_value());
  EXPECT_EQ(ascii_lower(**most), "old@example.com");

  add_occurrence(db_, "4", 50, 60, {{"not-an-address", std::nullopt, std::nullopt, true}}, false, "t", "outlook");
  add_occurrence(db_, "5", 70, 80, {{"not-an-address", std::nullopt, std::nullopt, true}});
  add_occurrence(db_, "6", 90, 99, {{"not-an-address", std::nullopt, std::nullopt, true}});
  EXPECT_EQ(ascii_lower(self_email(db_).value().value_or("")), "old@example.com");

  // One invitation whose stored list does not parse must not hide the others.
  run(db_, "UPDATE calendar_occurrences SET attendees = 'not json' WHERE external_id = '6'");
  auto despite_garbled = self_email(db_);
  ASSERT_TRUE(despite_garbled) << despite_garbled.error().to_string();
  EXPECT_EQ(ascii_lower(despite_garbled->value_or("")), "old@example.com");
}

}  // namespace
}  // namespace ombrix_memory::calendar
