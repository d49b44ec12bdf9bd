#include "ombrix_memory/search/federated/rank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ombrix_memory/search/federated/test_candidates.h"

namespace ombrix_memory::search::federated {
namespace {

using testing::event_candidate;
using testing::put;

Candidate with_quality(Candidate candidate, double coverage) {
  candidate.field_match.coverage = coverage;
  return candidate;
}

TEST(FederatedRankTest, EventTextScalesQualityByTheHitsShareOfTheBestStrength) {
  CandidateMap candidates;
  put(candidates, with_quality(event_candidate(1), 1.0));
  put(candidates, with_quality(event_candidate(2), 1.0));
  // Event 9 has no candidate: it scores nothing but still holds rank 2.
  const std::vector<events::EventHit> hits = {{1, -4.0}, {9, -8.0}, {2, -2.0}};
  record_event_text_ranks(hits, candidates);

  const Candidate& first = candidates.at({CandidateTag::Event, 1});
  EXPECT_EQ(first.ranks[score_slot(SearchLane::EventText)], 1u);
  EXPECT_DOUBLE_EQ(first.best_lexical_quality, 0.5);  // strength 4 of the lane's best 8
  EXPECT_DOUBLE_EQ(first.fused_score, (0.2 + 0.8 * 0.5) / 61);
  EXPECT_TRUE(first.lexical_hit);
  const Candidate& third = candidates.at({CandidateTag::Event, 2});
  EXPECT_EQ(third.ranks[score_slot(SearchLane::EventText)], 3u);
  EXPECT_DOUBLE_EQ(third.fused_score, (0.2 + 0.8 * 0.25) / 63);
  EXPECT_FALSE(candidates.contains({CandidateTag::Event, 9}));
}

TEST(FederatedRankTest, VectorWeightFollowsDistance) {
  CandidateMap candidates;
  put(candidates, event_candidate(1));
  put(candidates, event_candidate(2));
  const std::vector<vector::VectorHit> hits = {{1, 0.0f}, {2, 1.0f}};
  record_event_vector_ranks(hits, candidates);
  EXPECT_DOUBLE_EQ(candidates.at({CandidateTag::Event, 1}).fused_score, 1.0 / 61);
  EXPECT_DOUBLE_EQ(candidates.at({CandidateTag::Event, 2}).fused_score, 0.2 / 62);
  EXPECT_TRUE(candidates.at({CandidateTag::Event, 2}).vector_hit);
}

TEST(FederatedRankTest, DocumentsDroppedByHydrationTakeNoRank) {
  CandidateMap candidates;
  using search_documents::SourceRef;
  put(candidates, testing::document_candidate(7, SourceRef::of(SourceRef::Person, 1)));
  const std::vector<DocumentLaneHit> hits = {{5, -3.0}, {7, -1.0}};
  record_document_text_ranks(hits, {7}, candidates);
  const Candidate& kept = candidates.at({CandidateTag::Document, 7});
  EXPECT_EQ(kept.ranks[score_slot(SearchLane::DocumentText)], 1u);
  EXPECT_DOUBLE_EQ(kept.fused_score, 0.2 / 61);  // quality 0: no concept matched
}

TEST(FederatedRankTest, ImportsCountHalfOfAnEventTextHitAtTheSameRankAndQuality) {
  CandidateMap events;
  put(events, with_quality(event_candidate(1), 0.5));
  const std::vector<events::EventHit> event_hits = {{1, -1.0}};
  record_event_text_ranks(event_hits, events);

  CandidateMap imports;
  put(imports, Candidate{.key = {CandidateTag::MemoryImport, 4},
                         .field_match = {.coverage = 0.5},
                         .source_id = FederatedSourceId::memory_import(4),
                         .kind = {CandidateTag::MemoryImport, 0}});
  const std::vector<memory_import::recall::ImportedMatch> matches = {{.id = 4}};
  record_import_ranks(matches, imports);

  const Candidate& imported = imports.at({CandidateTag::MemoryImport, 4});
  EXPECT_DOUBLE_EQ(imported.fused_score, events.at({CandidateTag::Event, 1}).fused_score / 2);
  EXPECT_EQ(imported.ranks[score_slot(SearchLane::ImportText)], 1u);
  EXPECT_DOUBLE_EQ(imported.best_lexical_quality, 0.5);
}

TEST(FederatedRankTest, ColdHitsWeighAlikeAndMeetingsRankOnlyKeptSessions) {
  CandidateMap candidates;
  put(candidates, event_candidate(3));
  const std::vector<int64_t> cold = {8, 3};
  record_cold_ranks(cold, candidates);
  EXPECT_DOUBLE_EQ(candidates.at({CandidateTag::Event, 3}).fused_score, 1.0 / 62);
  EXPECT_TRUE(candidates.at({CandidateTag::Event, 3}).cold_hit);

  put(candidates, with_quality(testing::meeting_candidate(2), 1.0));
  const std::vector<retrieval::MeetingSearchHit> meetings = {{.session_id = 1, .score = 9.0},
                                                             {.session_id = 2, .score = 3.0}};
  record_meeting_ranks(meetings, {2}, candidates);
  const Candidate& meeting = candidates.at({CandidateTag::Meeting, 2});
  EXPECT_EQ(meeting.ranks[score_slot(SearchLane::MeetingText)], 1u);
  EXPECT_DOUBLE_EQ(meeting.fused_score, 1.0 / 61);  // the best strength among kept sessions is its own
}

TEST(FederatedRankTest, QualityWeightOfAQualityThatIsNotANumberIsTheFloor) {
  EXPECT_DOUBLE_EQ(quality_weight(std::numeric_limits<double>::quiet_NaN()), 0.2);
  EXPECT_DOUBLE_EQ(quality_weight(2.0), 1.0);
  EXPECT_DOUBLE_EQ(rrf(1.0, 1), 1.0 / 61);
}

}  // namespace
}  // namespace ombrix_memory::search::federated
