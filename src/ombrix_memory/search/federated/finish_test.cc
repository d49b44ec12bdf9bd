#include "ombrix_memory/search/federated/finish.h"

#include <gtest/gtest.h>

#include <vector>

#include "ombrix_memory/search/federated/anchors.h"
#include "ombrix_memory/search/federated/test_candidates.h"
#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/vectors.h"

namespace ombrix_memory::search::federated {
namespace {

using testing::event_candidate;
using testing::put;

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kDay = 86'400'000;

Candidate scored(Candidate candidate, std::initializer_list<std::pair<SearchLane, double>> scores) {
  for (const auto& [lane, score] : scores) candidate.record_score(lane, score);
  return candidate;
}

class FinishTest : public ombrix_memory::testing::MigratedMemoryTest {
 protected:
  int64_t add_event() {
    auto id = ombrix_memory::testing::insert_event(db_, 1000);
    EXPECT_TRUE(id) << id.error().to_string();
    return id.value_or(0);
  }

  FinishedHits finish(CandidateMap candidates, size_t limit = 10, FederatedSearchOptions options = {},
                      std::string_view query = "budget") {
    auto finished = finish_candidates(db_, query, kNow, options, limit, candidates, never_cancelled);
    EXPECT_TRUE(finished) << finished.error().to_string();
    EXPECT_TRUE(candidates.empty());
    return finished.value_or(FinishedHits{});
  }
};

TEST_F(FinishTest, EvidenceIsProvedAgainstTheTables) {
  const int64_t kept = add_event();
  const int64_t deleted = add_event();
  ombrix_memory::testing::run(db_, "DELETE FROM event_log WHERE id = ?1", deleted);
  CandidateMap candidates;
  put(candidates, scored(event_candidate(kept), {{SearchLane::EventText, 0.5}}));
  put(candidates, scored(event_candidate(deleted), {{SearchLane::EventText, 0.4}}));
  put(candidates, scored(Candidate{.key = {CandidateTag::MemoryImport, 1},
                                   .source_id = FederatedSourceId::memory_import(1),
                                   .kind = {CandidateTag::MemoryImport, 0}},
                         {{SearchLane::ImportText, 0.3}}));
  const FinishedHits finished = finish(std::move(candidates));
  ASSERT_EQ(finished.hits.size(), 3u);
  EXPECT_EQ(finished.hits[0].source_id, FederatedSourceId::event(kept));
  EXPECT_TRUE(finished.hits[0].evidence_verified);
  EXPECT_EQ(finished.hits[1].source_id, FederatedSourceId::event(deleted));
  EXPECT_FALSE(finished.hits[1].evidence_verified);
  EXPECT_FALSE(finished.hits[2].evidence_verified);  // an import is never proved
}

TEST_F(FinishTest, CandidatesOfOneSessionBecomeOneHit) {
  CandidateMap candidates;
  Candidate early = scored(event_candidate(1, 5), {{SearchLane::EventText, 0.2}});
  early.start_ms = early.end_ms = kNow - 2 * kDay;
  Candidate late = scored(event_candidate(2, 5), {{SearchLane::EventVector, 0.4}});
  late.start_ms = late.end_ms = kNow - kDay;
  put(candidates, std::move(early));
  put(candidates, std::move(late));
  put(candidates, scored(event_candidate(3), {{SearchLane::EventText, 0.1}}));

  const FinishedHits finished = finish(std::move(candidates));
  ASSERT_EQ(finished.hits.size(), 2u);
  const FederatedHit& session = finished.hits[0];
  EXPECT_EQ(session.source_id, FederatedSourceId::event(2));  // the best member represents the cluster
  EXPECT_EQ(session.first_at, kNow - 2 * kDay);
  EXPECT_EQ(session.last_at, kNow - kDay);
  EXPECT_EQ(session.evidence.size(), 3u);  // both events and the session
  EXPECT_EQ(session.sources.size(), 2u);
  EXPECT_EQ(finished.event_scores.size(), 3u);
  EXPECT_FALSE(session.evidence_verified);  // none of these rows exist
}

TEST_F(FinishTest, ClusterScoreIsTheBestLanePlusAtMostATenth) {
  struct Case {
    std::vector<double> lane_scores;
    double expected;
  };
  const std::vector<Case> cases = {{{0.5, 0.2}, 0.52}, {{0.5, 0.5, 0.5}, 0.55}};
  const std::array<SearchLane, 3> lanes = {SearchLane::EventText, SearchLane::EventVector, SearchLane::ColdVector};
  for (const Case& c : cases) {
    Candidate candidate = event_candidate(1);
    for (size_t i = 0; i < c.lane_scores.size(); ++i) candidate.record_score(lanes[i], c.lane_scores[i]);
    CandidateMap candidates;
    put(candidates, std::move(candidate));
    const FinishedHits finished = finish(std::move(candidates));
    ASSERT_EQ(finished.hits.size(), 1u);
    EXPECT_DOUBLE_EQ(finished.hits[0].score, c.expected);
  }
}

TEST_F(FinishTest, OrderLimitAndDroppedCandidates) {
  CandidateMap candidates;
  put(candidates, scored(event_candidate(1), {{SearchLane::EventText, 0.5}}));
  put(candidates, scored(testing::meeting_candidate(4), {{SearchLane::MeetingText, 0.5 / 1.1}}));
  Candidate silenced = scored(event_candidate(2), {{SearchLane::EventText, 0.9}});
  silenced.source_weight = 0;
  put(candidates, std::move(silenced));

  const FinishedHits finished = finish(candidates);
  ASSERT_EQ(finished.hits.size(), 2u);
  EXPECT_EQ(finished.hits[0].kind.tag, CandidateTag::Meeting);  // equal scores: meetings before events
  EXPECT_DOUBLE_EQ(finished.hits[0].score, finished.hits[1].score);
  EXPECT_EQ(finished.event_scores, (EventScores{{1, 0.5}}));  // weight 0 leaves event 2 out

  const FinishedHits one = finish(std::move(candidates), 1);
  EXPECT_EQ(one.hits.size(), 1u);
  EXPECT_EQ(one.event_scores.size(), 1u);
}

TEST_F(FinishTest, RequiredCueKeepsOnlyItsCategoryAndPreferredCueLifts) {
  CandidateMap candidates;
  put(candidates, scored(event_candidate(1), {{SearchLane::EventText, 0.5}}));
  put(candidates, scored(testing::meeting_candidate(4), {{SearchLane::MeetingText, 0.1}}));
  const FinishedHits required =
      finish(candidates, 10, {.cue_mode = CueMode::Required, .source_cue = 0});
  ASSERT_EQ(required.hits.size(), 1u);
  EXPECT_EQ(required.hits[0].kind.tag, CandidateTag::Meeting);

  const FinishedHits preferred = finish(std::move(candidates), 10, {.cue_mode = CueMode::Preferred, .source_cue = 0});
  ASSERT_EQ(preferred.hits.size(), 2u);
  EXPECT_DOUBLE_EQ(preferred.hits[1].score, 0.1 * 1.1 * 1.1);  // its source weight, then the cue
}

TEST_F(FinishTest, FailedCheckReturnsItsErrorAndNoHits) {
  CandidateMap candidates;
  put(candidates, scored(event_candidate(1), {{SearchLane::EventText, 0.5}}));
  const auto stop = []() -> std::expected<void, sqlite::SqliteError> {
    return std::unexpected(sqlite::SqliteError::failure(9, ""));
  };
  auto finished = finish_candidates(db_, "budget", kNow, {}, 10, candidates, stop);
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().primary_code(), 9);
}

TEST(FinishRulesTest, RecencyLiftHalvesEveryTwoWeeks) {
  EXPECT_DOUBLE_EQ(recency_factor(kNow, kNow - 14 * kDay), 1.05);
  EXPECT_DOUBLE_EQ(recency_factor(kNow, kNow + kDay), 1.1);
  EXPECT_DOUBLE_EQ(recency_factor(kNow, kNow), 1.1);
  EXPECT_NEAR(recency_factor(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()), 1.0, 1e-12);
}

TEST(FinishRulesTest, DocumentScopes) {
  using K = search_documents::SearchDocumentKind;
  const auto document = [](K kind) { return CandidateKind{CandidateTag::Document, static_cast<uint8_t>(kind)}; };
  const CandidateKind note{CandidateTag::UserNote};
  const CandidateKind event{CandidateTag::Event};
  const CandidateKind meeting{CandidateTag::Meeting};
  EXPECT_TRUE(scope_admits(0, event));
  EXPECT_TRUE(scope_admits(5, note));
  EXPECT_FALSE(scope_admits(5, event));
  EXPECT_TRUE(scope_admits(5, document(K::Person)));
  EXPECT_FALSE(scope_admits(3, note));
  EXPECT_FALSE(scope_admits(3, event));
  EXPECT_TRUE(scope_admits(1, meeting));
  EXPECT_TRUE(scope_admits(1, document(K::MeetingRecap)));
  EXPECT_FALSE(scope_admits(2, meeting));
  EXPECT_TRUE(scope_admits(200, document(K::ThreadSummary)));
  EXPECT_FALSE(scope_admits(200, note));
}

TEST(FinishAnchorsTest, RareLongWordsNamesAndCodesBecomeAnchors) {
  CandidateMap candidates;
  put(candidates, event_candidate(1, std::nullopt, " the kubernetes upgrade "));
  put(candidates, event_candidate(2, std::nullopt, " conversation about spreadsheet "));
  put(candidates, event_candidate(3, std::nullopt, " another spreadsheet conversation "));
  const auto anchors_of = [&](std::string_view query) {
    return query_anchors({}, terms::query_concepts(query), query, candidates);
  };
  EXPECT_EQ(anchors_of("kubernetes conversation spreadsheet"), (std::vector<AnchorCheck>{std::string("kubernetes")}));
  EXPECT_EQ(anchors_of("gpt4"), (std::vector<AnchorCheck>{size_t{0}}));
  EXPECT_EQ(anchors_of("NASA"), (std::vector<AnchorCheck>{size_t{0}}));
  EXPECT_EQ(anchors_of("nasa"), (std::vector<AnchorCheck>{}));

  const std::vector<PlanAnchor> plan = {{"alice", 0}, {"bob", 0}, {"carol", 0}};
  EXPECT_EQ(query_anchors(plan, terms::query_concepts("q3 kubernetes"), "q3 kubernetes", candidates).size(), 3u);

  const std::vector<AnchorCheck> anchors = {std::string("kubernetes"), size_t{0}};
  Candidate covering = event_candidate(1, std::nullopt, " the kubernetes upgrade ");
  covering.field_match.concept_hits = {true};
  EXPECT_EQ(covered_anchors(anchors, covering), 2u);
  EXPECT_EQ(covered_anchors(anchors, event_candidate(2, std::nullopt, " kubernetesx ")), 0u);
}

}  // namespace
}  // namespace ombrix_memory::search::federated
