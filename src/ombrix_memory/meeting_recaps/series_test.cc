#include "ombrix_memory/meeting_recaps/series.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/calendar/test_rows.h"
#include "ombrix_memory/meeting_recaps/writes.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::meeting_recaps {
namespace {

using calendar::Attendee;
using testing::run;

const Attendee kMe{"me@example.com", "Me", std::nullopt, true};
const Attendee kAnn{"ann@example.com", "Ann", std::nullopt, false};
const Attendee kBo{"bo@example.com", "Bo", std::nullopt, false};

class PreviousInSeriesTest : public testing::MigratedMemoryTest {
 protected:
  // A meeting on its own calendar occurrence, recapped unless told otherwise.
  int64_t meeting(const std::string& title, int64_t started_at, const std::vector<Attendee>& invited,
                  bool recapped = true) {
    const int64_t occurrence = calendar::test_rows::add_occurrence(db_, "evt-" + std::to_string(++events_),
                                                                   started_at, started_at + 1, invited, false, title);
    run(db_,
        "INSERT INTO sessions (kind, started_at, title, calendar_occurrence_id, confidence, provenance, created_at, "
        "updated_at) VALUES ('meeting', ?1, ?2, ?3, 1.0, '{}', ?1, ?1)",
        started_at, title, occurrence);
    const int64_t id = db_.last_insert_rowid();
    if (recapped) {
      EXPECT_TRUE(save(db_, id, GeneratedMinutes{"minutes", "[]", "[]", std::nullopt, "m"}, started_at));
    }
    return id;
  }
  std::optional<int64_t> previous(int64_t session) {
    auto found = previous_in_series(db_, session);
    EXPECT_TRUE(found) << found.error().to_string();
    return found.value_or(std::nullopt);
  }
  int events_ = 0;
};

TEST_F(PreviousInSeriesTest, NeedsTheSameTitleAndASharedAttendeeBesidesTheUser) {
  meeting("Weekly sync", 100, {kMe, kBo});               // shares only the user
  const int64_t older = meeting(" weekly SYNC ", 200, {kMe, kAnn});
  const int64_t newer = meeting("Weekly Sync", 300, {kAnn, kBo});
  meeting("Weekly sync", 350, {kMe, kAnn}, /*recapped=*/false);
  meeting("Monthly sync", 360, {kMe, kAnn});
  const int64_t now = meeting("Weekly sync", 400, {kMe, kAnn});

  EXPECT_EQ(previous(now), newer);
  EXPECT_EQ(previous(newer), older);
  EXPECT_EQ(previous(older), std::nullopt);
}

TEST_F(PreviousInSeriesTest, TheUsersOwnAddressCountsEvenWhenNotMarkedOnEveryInvitation) {
  const Attendee me_unmarked{"ME@example.com", "Me", std::nullopt, false};
  meeting("1:1", 100, {kMe, me_unmarked});
  const int64_t now = meeting("1:1", 200, {kMe, me_unmarked, kBo});
  EXPECT_EQ(previous(now), std::nullopt);
}

TEST_F(PreviousInSeriesTest, SkipsANamesakeWhoseOccurrenceIsGone) {
  const int64_t older = meeting("Retro", 100, {kAnn});
  const int64_t orphaned = meeting("Retro", 200, {kAnn});
  run(db_, "UPDATE sessions SET calendar_occurrence_id = 999 WHERE id = ?1", orphaned);
  EXPECT_EQ(previous(meeting("Retro", 300, {kAnn})), older);
}

TEST_F(PreviousInSeriesTest, LooksOnlyAtTheNewestEightNamesakes) {
  meeting("Standup", 10, {kAnn});  // the one that matches, ninth newest
  for (int i = 0; i < 8; ++i) meeting("Standup", 100 + i, {kBo});
  EXPECT_EQ(previous(meeting("Standup", 1'000, {kAnn})), std::nullopt);
}

TEST_F(PreviousInSeriesTest, MeetingsWithoutTitleOrOccurrenceHaveNoSeries) {
  meeting("Planning", 100, {kAnn});
  const int64_t untitled = meeting("  ", 200, {kAnn});
  run(db_,
      "INSERT INTO sessions (kind, started_at, title, confidence, provenance, created_at, updated_at) "
      "VALUES ('meeting', 300, 'Planning', 1.0, '{}', 1, 1)");
  const int64_t no_occurrence = db_.last_insert_rowid();
  EXPECT_EQ(previous(untitled), std::nullopt);
  EXPECT_EQ(previous(no_occurrence), std::nullopt);
  EXPECT_EQ(previous(no_occurrence + 1), std::nullopt);
}

TEST(SessionTemplateTest, AbsentWithoutAChoice) {
  testing::MigratedMemory memory;
  auto& db = memory.db();
  run(db,
      "INSERT INTO sessions (kind, started_at, confidence, provenance, created_at, updated_at) "
      "VALUES ('meeting', 1, 1.0, '{}', 1, 1), ('meeting', 2, 1.0, '{}', 2, 2)");
  run(db, "UPDATE sessions SET template = 'one-on-one' WHERE id = 2");
  EXPECT_EQ(session_template(db, 1).value(), std::nullopt);
  EXPECT_EQ(session_template(db, 2).value(), "one-on-one");
  EXPECT_EQ(session_template(db, 3).value(), std::nullopt);
}

}  // namespace
}  // namespace ombrix_memory::meeting_recaps
