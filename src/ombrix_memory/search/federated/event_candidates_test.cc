#include "ombrix_memory/search/federated/event_candidates.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::search::federated {
namespace {

using ombrix_memory::testing::run;

class EventCandidatesTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  int64_t add_event(std::string_view source, std::optional<std::string> window_title, std::string_view content) {
    run(db_,
        "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at, window_title) "
        "VALUES (77, ?1, 'text', ?2, '0000000000000000', 77, ?3)",
        source, content, window_title);
    return db_.last_insert_rowid();
  }
};

TEST(EventSourceWeightTest, ConnectorsWeighMoreAndScreenTextLess) {
  EXPECT_EQ(event_source_weight("gmail"), 1.05);
  EXPECT_EQ(event_source_weight("granola"), 1.05);
  EXPECT_EQ(event_source_weight("screen_ocr"), 0.85);
  EXPECT_EQ(event_source_weight("screen"), 1.0);
}

TEST_F(EventCandidatesTest, BuildsOneCandidatePerExistingEventOnce) {
  const int64_t mail = add_event("gmail", "Inbox", "The quarterly budget is due Friday");
  const int64_t screen = add_event("screen_ocr", std::nullopt, "budget spreadsheet");
  CandidateMap candidates;
  const std::vector<int64_t> first_lane = {mail, screen + 50};
  ASSERT_TRUE(hydrate_events(db_, "budget", 480, first_lane, candidates));
  ASSERT_EQ(candidates.size(), 1u);

  const Candidate& candidate = candidates.at({CandidateTag::Event, mail});
  EXPECT_EQ(candidate.title, "Inbox");
  EXPECT_EQ(candidate.start_ms, 77);
  EXPECT_EQ(candidate.end_ms, 77);
  EXPECT_EQ(candidate.source_weight, 1.05);
  EXPECT_EQ(candidate.match_quality(), 1.0);
  ASSERT_TRUE(candidate.passage);
  EXPECT_EQ(candidate.passage->event_id, mail);
  EXPECT_EQ(candidate.evidence, (EvidenceSet{CanonicalEvidenceId::of(EvidenceKind::Event, mail)}));
  EXPECT_TRUE(candidate.evidence_verified);

  // A later lane finding the same event leaves its candidate as the first lane built it.
  run(db_, "UPDATE event_log SET window_title = 'Changed' WHERE id = ?1", mail);
  const std::vector<int64_t> second_lane = {screen, mail};
  ASSERT_TRUE(hydrate_events(db_, "budget", 480, second_lane, candidates));
  EXPECT_EQ(candidates.at({CandidateTag::Event, mail}).title, "Inbox");
  const Candidate& untitled = candidates.at({CandidateTag::Event, screen});
  EXPECT_EQ(untitled.title, "screen_ocr");
  EXPECT_EQ(untitled.source_weight, 0.85);
}

TEST_F(EventCandidatesTest, SessionEventsCiteTheirSession) {
  run(db_,
      "INSERT INTO sessions (kind, started_at, confidence, provenance, created_at, updated_at) "
      "VALUES ('meeting', 1, 0.9, '{}', 1, 1)");
  const int64_t session = db_.last_insert_rowid();
  const int64_t event = add_event("meeting", "Standup", "budget");
  run(db_, "UPDATE event_log SET session_id = ?1 WHERE id = ?2", session, event);
  CandidateMap candidates;
  const std::vector<int64_t> ids = {event};
  ASSERT_TRUE(hydrate_events(db_, "budget", 480, ids, candidates));
  EXPECT_TRUE(candidates.at({CandidateTag::Event, event})
                  .evidence.contains(CanonicalEvidenceId::of(EvidenceKind::Session, session)));
}

}  // namespace
}  // namespace ombrix_memory::search::federated
