#include "ombrix_memory/meeting_recovery.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/meeting_rows.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::meeting_recovery {
namespace {

constexpr int64_t kCutoff = 10'000;
constexpr int64_t kNow = 20'000;

class MeetingRecoveryTest : public testing::MeetingMemoryTest {
 protected:
  std::vector<int64_t> closed(int64_t cutoff = kCutoff) {
    auto ids = close_abandoned(db_, cutoff, kNow);
    EXPECT_TRUE(ids) << ids.error().to_string();
    return ids.value_or(std::vector<int64_t>{});
  }

  std::vector<int64_t> claimed() {
    auto ids = claim(db_);
    EXPECT_TRUE(ids) << ids.error().to_string();
    return ids.value_or(std::vector<int64_t>{});
  }

  bool waiting() {
    auto answer = has_notices(db_);
    EXPECT_TRUE(answer) << answer.error().to_string();
    return answer.value_or(false);
  }

  std::string session_state(int64_t id) {
    return testing::scalar_text(db_,
                                "SELECT coalesce(ended_at, 'open') || '|' || updated_at || '|' || "
                                "coalesce((SELECT attempted || notified FROM meeting_recovery WHERE session_id = ?1), "
                                "'none') FROM sessions WHERE id = ?1",
                                id);
  }
};

TEST_F(MeetingRecoveryTest, ClosesOpenSessionsAtTheirLastSignOfActivity) {
  const int64_t spoke_last = add_session("meeting", 100);
  add_segment(spoke_last, 500, "late line");
  add_segment(spoke_last, 200, "early line");
  add_note(spoke_last, "note", 400);
  const int64_t noted_last = add_session("call", 100);
  add_segment(noted_last, 300, "line");
  add_note(noted_last, "note", 700);
  const int64_t silent = add_session("meeting", 100);
  const int64_t focus = add_session("focus", 9'999);
  const int64_t at_cutoff = add_session("meeting", kCutoff);
  const int64_t already_closed = add_session("meeting", 100, 150);

  EXPECT_EQ(closed(), (std::vector<int64_t>{spoke_last, noted_last, silent, focus}));

  EXPECT_EQ(session_state(spoke_last), "500|20000|00");
  EXPECT_EQ(session_state(noted_last), "700|20000|00");
  EXPECT_EQ(session_state(silent), "100|20000|00");
  EXPECT_EQ(session_state(focus), "9999|20000|none");
  EXPECT_EQ(session_state(at_cutoff), "open|10000|none");
  EXPECT_EQ(session_state(already_closed), "150|100|none");
}

TEST_F(MeetingRecoveryTest, AFailureClosesNoSessionAtAll) {
  const int64_t first = add_session("meeting", 100);
  const int64_t second = add_session("meeting", 200);
  testing::run(db_,
               "CREATE TEMP TRIGGER refuse_close BEFORE UPDATE OF ended_at ON sessions WHEN new.id = " +
                   std::to_string(second) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");

  auto ids = close_abandoned(db_, kCutoff, kNow);

  ASSERT_FALSE(ids);
  EXPECT_EQ(ids.error().message(), "refused");
  EXPECT_TRUE(db_.is_autocommit());
  EXPECT_EQ(session_state(first), "open|100|none");
  EXPECT_EQ(session_state(second), "open|200|none");
}

TEST_F(MeetingRecoveryTest, AFailedClaimHandsOutNothingAndCanBeRepeated) {
  const int64_t first = add_session("meeting", 100);
  const int64_t second = add_session("call", 200);
  closed();
  testing::run(db_,
               "CREATE TEMP TRIGGER refuse_claim BEFORE UPDATE OF attempted ON meeting_recovery WHEN new.session_id = " +
                   std::to_string(second) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");

  auto failed = claim(db_);

  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "refused");
  EXPECT_TRUE(db_.is_autocommit());
  EXPECT_EQ(session_state(first), "100|20000|00");
  testing::run(db_, "DROP TRIGGER temp.refuse_claim");
  EXPECT_EQ(claimed(), (std::vector<int64_t>{first, second}));
}

TEST_F(MeetingRecoveryTest, EachRecoveredMeetingIsClaimedAndAnnouncedOnce) {
  const int64_t titled = add_session("meeting", 100, std::nullopt, "Standup");
  const int64_t untitled = add_session("call", 200);
  const int64_t recapped = add_session("meeting", 300);
  closed();
  add_recap(recapped);

  EXPECT_FALSE(waiting());
  EXPECT_EQ(claimed(), (std::vector<int64_t>{titled, untitled}));
  EXPECT_TRUE(claimed().empty());
  EXPECT_TRUE(waiting());

  auto titles = notices(db_);

  ASSERT_TRUE(titles) << titles.error().to_string();
  EXPECT_EQ(*titles, (std::vector<std::optional<std::string>>{"Standup", std::nullopt}));
  EXPECT_FALSE(waiting());
  auto again = notices(db_);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->empty());
  // A meeting that got its recap another way stays recovered for good.
  EXPECT_EQ(session_state(recapped), "300|20000|00");
}

TEST_F(MeetingRecoveryTest, ANewRecoveryWaitsAgainAfterTheLastNotice) {
  add_session("meeting", 100);
  closed();
  claimed();
  ASSERT_TRUE(notices(db_));
  const int64_t later = add_session("meeting", 15'000);

  closed(30'000);
  EXPECT_FALSE(waiting());
  EXPECT_EQ(claimed(), std::vector<int64_t>{later});
  EXPECT_TRUE(waiting());
}

TEST_F(MeetingRecoveryTest, DeletingARecoveredMeetingRemovesItsRow) {
  const int64_t meeting = add_session("meeting", 100);
  closed();

  testing::run(db_, "DELETE FROM sessions WHERE id = ?1", meeting);

  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM meeting_recovery"), 0);
}

}  // namespace
}  // namespace ombrix_memory::meeting_recovery
