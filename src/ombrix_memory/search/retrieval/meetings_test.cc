#include "ombrix_memory/search/retrieval/meetings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/search/federated/options.h"
#include "ombrix_memory/testing/meeting_rows.h"

namespace ombrix_memory::search::retrieval {
namespace {

using ombrix_memory::testing::run;

class MeetingSearchTest : public ombrix_memory::testing::MeetingMemoryTest {
 protected:
  void add_recap_text(int64_t session_id, std::string_view summary, std::string_view decisions) {
    run(db_,
        "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at, evidence) "
        "VALUES (?1, ?2, ?3, '[]', 'model', 1, '[]')",
        session_id, summary, decisions);
  }

  std::vector<MeetingSearchHit> search(std::string_view query,
                                       const std::optional<std::set<int64_t>>& admitted = std::nullopt,
                                       std::optional<events::Window> window = std::nullopt) {
    auto hits = search_meetings_in(db_, query, window, 10, std::nullopt, admitted, federated::never_cancelled);
    EXPECT_TRUE(hits) << hits.error().to_string();
    return hits.value_or(std::vector<MeetingSearchHit>{});
  }
};

TEST_F(MeetingSearchTest, AQueryForMeetingsScoresEveryRecappedSession) {
  const int64_t recapped = add_session("meeting", 100, 200, "Planning");
  add_recap_text(recapped, "We agreed on dates", "[]");
  add_segment(recapped, 110, "this meeting runs long");
  add_segment(recapped, 111, "nothing to see");
  const int64_t unrecapped = add_session("call", 300, 400, "Catch-up");
  add_segment(unrecapped, 310, "good meeting");
  const int64_t focus = add_session("focus", 500, 600, "Deep work");
  add_segment(focus, 510, "meeting");

  const std::vector<MeetingSearchHit> hits = search("standup recap");
  ASSERT_EQ(hits.size(), 1u);  // only the recap matches a query about meetings as such
  EXPECT_EQ(hits[0].session_id, recapped);
  EXPECT_EQ(hits[0].score, 1.0);
  EXPECT_EQ(hits[0].text, "Meeting: Planning\nSummary: We agreed on dates");

  const std::vector<MeetingSearchHit> meeting = search("meeting");
  ASSERT_EQ(meeting.size(), 2u);
  EXPECT_EQ(meeting[0].session_id, recapped);
  EXPECT_GT(meeting[0].score, 1.0);  // plus half of its matching line
  EXPECT_EQ(meeting[1].session_id, unrecapped);
  EXPECT_EQ(meeting[1].text, "Meeting: Catch-up\nTranscript: good meeting");
}

TEST_F(MeetingSearchTest, TranscriptLinesCountHalfAndNoticesNever) {
  const int64_t session = add_session("meeting", 100, 200, "Budget");
  add_segment(session, 110, "the budget slipped");
  add_segment(session, 111, "budget notice", std::nullopt, "system_notice");
  add_segment(session, 112, "budget excluded", std::nullopt, "asr", 1);
  add_recap_text(session, "Budget review", "[\"ship\"]");
  const std::vector<MeetingSearchHit> hits = search("budget");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].text,
            "Meeting: Budget\nSummary: Budget review\nDecisions: [\"ship\"]\nTranscript: the budget slipped");

  const int64_t long_one = add_session("meeting", 300, 400);
  add_segment(long_one, 310, "budget " + std::string(3994, 'x'));
  const std::vector<MeetingSearchHit> both = search("budget");
  ASSERT_EQ(both.size(), 2u);
  const MeetingSearchHit& excerpted = both[0].session_id == long_one ? both[0] : both[1];
  EXPECT_TRUE(excerpted.text.starts_with("Transcript (excerpt): budget "));
  EXPECT_TRUE(excerpted.text.ends_with("x…"));
}

TEST_F(MeetingSearchTest, EqualScoresPutTheLaterStartFirst) {
  const int64_t early = add_session("meeting", 100, 200);
  const int64_t late = add_session("meeting", 300, 400);
  const int64_t late_too = add_session("meeting", 300, 400);
  for (const int64_t session : {early, late, late_too}) add_segment(session, 310, "budget");
  const std::vector<MeetingSearchHit> hits = search("budget");
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].session_id, late);
  EXPECT_EQ(hits[1].session_id, late_too);
  EXPECT_EQ(hits[2].session_id, early);
}

TEST_F(MeetingSearchTest, AdmittedSetsAndWindowsRestrictTheSessions) {
  const int64_t first = add_session("meeting", 100, 200);
  const int64_t second = add_session("meeting", 300, 400);
  for (const int64_t session : {first, second}) add_segment(session, 310, "budget");
  EXPECT_TRUE(search("budget", std::set<int64_t>{}).empty());
  const std::vector<MeetingSearchHit> admitted = search("budget", std::set<int64_t>{second});
  ASSERT_EQ(admitted.size(), 1u);
  EXPECT_EQ(admitted[0].session_id, second);
  const std::vector<MeetingSearchHit> windowed = search("budget", std::nullopt, events::Window{50, 300});
  ASSERT_EQ(windowed.size(), 1u);
  EXPECT_EQ(windowed[0].session_id, first);
}

TEST_F(MeetingSearchTest, ASpentBudgetInterrupts) {
  add_segment(add_session("meeting", 100, 200), 110, "budget");
  std::atomic<uint64_t> counter = 3;
  const MeetingBudget budget{std::chrono::steady_clock::now() + std::chrono::hours(1), 3, &counter};
  auto hits = search_meetings_in(db_, "budget", std::nullopt, 10, budget, std::nullopt, federated::never_cancelled);
  ASSERT_FALSE(hits);
  EXPECT_EQ(hits.error().primary_code(), 9);
  counter = 2;
  EXPECT_TRUE(search_meetings_in(db_, "budget", std::nullopt, 10, budget, std::nullopt, federated::never_cancelled));
}

}  // namespace
}  // namespace ombrix_memory::search::retrieval
