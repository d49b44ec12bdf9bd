#include "ombrix_memory/search/federated/context_rank.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_memory::search::federated {
namespace {

FederatedHit hit(int64_t event_id, double score, std::string title) {
  return FederatedHit{.source_id = FederatedSourceId::event(event_id),
                      .kind = {CandidateTag::Event},
                      .score = score,
                      .title = std::move(title)};
}

std::vector<int64_t> ids(const std::vector<FederatedHit>& hits) {
  std::vector<int64_t> out;
  for (const FederatedHit& h : hits) out.push_back(h.source_id.id());
  return out;
}

TEST(ContextRankTest, KeepsHitsThatMentionATermOrThatAVectorLaneFound) {
  FederatedHit lexical_only = hit(1, 0.9, "Unrelated");
  lexical_only.event_text_rank = 1;
  FederatedHit semantic = hit(2, 0.5, "Unrelated");
  semantic.event_vector_rank = 3;
  FederatedHit cold = hit(3, 0.2, "Unrelated");
  cold.cold_rank = 1;
  FederatedHit mentioned = hit(4, 0.7, "Quarterly BUDGET");
  const std::vector<std::string> words = {"budget"};
  EXPECT_EQ(ids(rank_context_hits(words, {lexical_only, semantic, cold, mentioned}, 10)),
            (std::vector<int64_t>{4, 2, 3}));
  EXPECT_EQ(ids(rank_context_hits({}, {lexical_only, semantic, mentioned}, 10)), (std::vector<int64_t>{2}));
  EXPECT_TRUE(rank_context_hits(words, {mentioned}, 0).empty());
}

TEST(ContextRankTest, EqualScoresFollowKindRankThenSource) {
  FederatedHit event = hit(1, 0.5, "budget");
  FederatedHit meeting{.source_id = FederatedSourceId::meeting(9), .kind = {CandidateTag::Meeting}, .score = 0.5,
                       .title = "budget"};
  const std::vector<std::string> words = {"budget"};
  const std::vector<FederatedHit> ranked = rank_context_hits(words, {event, meeting}, 5);
  ASSERT_EQ(ranked.size(), 2u);
  EXPECT_EQ(ranked[0].kind.tag, CandidateTag::Meeting);
}

}  // namespace
}  // namespace ombrix_memory::search::federated
