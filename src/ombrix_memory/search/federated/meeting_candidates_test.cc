#include "ombrix_memory/search/federated/meeting_candidates.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrix_memory/testing/meeting_rows.h"

namespace ombrix_memory::search::federated {
namespace {

constexpr int64_t kNow = 1'000'000;

class MeetingCandidatesTest : public ombrix_memory::testing::MeetingMemoryTest {
 protected:
  std::set<int64_t> hydrate(std::vector<retrieval::MeetingSearchHit> hits, FederatedSearchOptions options,
                            CandidateMap& candidates) {
    auto kept = hydrate_meetings(db_, "budget", options, kNow, hits, candidates);
    EXPECT_TRUE(kept) << kept.error().to_string();
    return kept.value_or(std::set<int64_t>{});
  }
};

TEST_F(MeetingCandidatesTest, GathersTheSessionsEvidence) {
  const int64_t session = add_session("meeting", 500, 900, "Budget sync");
  const int64_t segment = add_segment(session, 600, "the budget is late");
  add_segment(session, 601, "excluded line", std::nullopt, "asr", 1);
  add_note(session, "notes", 700);
  const int64_t recap = add_recap(session);
  const int64_t event = add_event(session, "meeting", "text", "budget");
  CandidateMap candidates;
  const std::set<int64_t> kept =
      hydrate({{.text = "Transcript: the budget is late", .title = "Budget sync", .session_id = session,
                .started_at = 500, .score = 2.0}},
              {}, candidates);
  EXPECT_EQ(kept, std::set<int64_t>{session});
  const Candidate& meeting = candidates.at({CandidateTag::Meeting, session});
  EXPECT_EQ(meeting.evidence,
            (EvidenceSet{CanonicalEvidenceId::of(EvidenceKind::Event, event),
                         CanonicalEvidenceId::of(EvidenceKind::Session, session),
                         CanonicalEvidenceId::of(EvidenceKind::TranscriptSegment, segment),
                         CanonicalEvidenceId::of(EvidenceKind::SessionNote, 1),
                         CanonicalEvidenceId::of(EvidenceKind::MeetingRecap, recap)}));
  EXPECT_EQ(meeting.start_ms, 500);
  EXPECT_EQ(meeting.end_ms, 900);
  EXPECT_EQ(meeting.prior_score, 0.9);
  EXPECT_EQ(meeting.source_weight, 1.1);
  EXPECT_EQ(meeting.title, "Budget sync");
}

TEST_F(MeetingCandidatesTest, WindowFloorAndMissingSessionsDropHits) {
  const int64_t open = add_session("call", 800);
  const int64_t early = add_session("meeting", 100, 200);
  const int64_t doubtful = add_session("meeting", 850, 870);
  ombrix_memory::testing::run(db_, "UPDATE sessions SET confidence = 0.4 WHERE id = ?1", doubtful);
  CandidateMap candidates;
  const std::set<int64_t> kept = hydrate({{.text = "budget", .session_id = open, .started_at = 800},
                                          {.text = "budget", .session_id = early, .started_at = 100},
                                          {.text = "budget", .session_id = doubtful, .started_at = 850},
                                          {.text = "budget", .session_id = 999, .started_at = 850},
                                          {.text = "budget", .session_id = open, .started_at = kNow}},
                                         {.start_ms = 300}, candidates);
  EXPECT_EQ(kept, std::set<int64_t>{open});
  const Candidate& call = candidates.at({CandidateTag::Meeting, open});
  EXPECT_EQ(call.title, "Meeting");
  EXPECT_EQ(call.end_ms, 800);  // an open session ends where it started
}

}  // namespace
}  // namespace ombrix_memory::search::federated
