#include "ombrix_memory/state_merge/keep_separate.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "ombrix_memory/entity_dedupe.h"
#include "ombrix_memory/state_merge/candidates.h"
#include "ombrix_memory/state_merge/merge.h"
#include "ombrix_memory/state_split/blocks.h"
#include "ombrix_memory/testing/parse_cases.h"
#include "ombrix_memory/testing/state_rows.h"
#include "ombrix_memory/testing/state_snapshot.h"

namespace ombrix_memory::state_merge {
namespace {

using state::StateTable;
using state_edit::Refusal;
using testing::column_texts;
using testing::scalar_int;

TEST(ParseKeepSeparate, TheFirstFailingRuleDecides) {
  const testing::ParseCase<KeepSeparateRequest> cases[] = {
      {R"({"table": "projects", "id": 4, "other_id": 2, "why": "x"})", KeepSeparateRequest{StateTable::Projects, 4, 2}},
      {"{", "body is not JSON"},
      {R"({"table": "open-loops", "id": 4, "other_id": 2})", "table must be people or projects"},
      {R"({"table": "people", "other_id": 2})", "id must be a positive integer"},
      {R"({"table": "people", "id": 4.0, "other_id": 2})", "id must be a positive integer"},
      {R"({"table": "people", "id": -4, "other_id": "x"})", "id must be a positive integer"},
      {R"({"table": "people", "id": 4})", "other_id must be a positive integer"},
      {R"({"table": "people", "id": 4, "other_id": 0})", "other_id must be a positive integer"},
      {R"({"table": "people", "id": 4, "other_id": 4})", "name two different records"},
  };
  for (const auto& c : cases) testing::expect_parses(parse_keep_separate, c);
}

class KeepSeparateTest : public testing::StateMemoryTest {
 protected:
  Answer<Done> kept(KeepSeparateRequest request, int64_t now = 1'000) {
    auto answer = keep_separate(db_, request, now);
    EXPECT_TRUE(answer) << answer.error().to_string();
    return answer.value_or(NotFound{});
  }

  std::vector<std::string> blocks() {
    return column_texts(db_,
                        "SELECT state_table || ':' || kept_id || '>' || split_id || '@' || created_at "
                        "FROM state_merge_blocks ORDER BY id");
  }
};

TEST_F(KeepSeparateTest, RecordsEachDirectionOnceAndRefusesMissingRecords) {
  const int64_t nora = add_person("Nora");
  const int64_t vale = add_person("Nora Vale");
  EXPECT_EQ(kept({StateTable::People, nora, 999}), (Answer<Done>{NotFound{}}));
  EXPECT_EQ(kept({StateTable::People, 999, nora}), (Answer<Done>{NotFound{}}));
  EXPECT_EQ(kept({StateTable::Projects, nora, vale}), (Answer<Done>{NotFound{}})) << "these are people";
  EXPECT_EQ(kept({StateTable::OpenLoops, nora, vale}), (Answer<Done>{Refusal{"table must be people or projects"}}));
  EXPECT_TRUE(blocks().empty());
  EXPECT_EQ(kept({StateTable::People, nora, vale}), (Answer<Done>{Done{}}));
  EXPECT_EQ(kept({StateTable::People, nora, vale}, 2'000), (Answer<Done>{Done{}}));
  EXPECT_EQ(blocks(), (std::vector<std::string>{"people:1>2@1000"}));
  EXPECT_EQ(kept({StateTable::People, vale, nora}, 3'000), (Answer<Done>{Done{}}));
  EXPECT_EQ(blocks(), (std::vector<std::string>{"people:1>2@1000", "people:2>1@3000"}));
  EXPECT_EQ(state_split::is_merge_blocked(db_, StateTable::People, nora, vale).value(), 3'000);
  EXPECT_EQ(state_split::is_merge_blocked(db_, StateTable::People, vale, nora).value(), 3'000);
  EXPECT_EQ(state_split::is_merge_blocked(db_, StateTable::Projects, nora, vale).value(), std::nullopt);
}

TEST_F(KeepSeparateTest, IsMergeBlockedOfARowWithItselfReadsNothing) {
  testing::run_batch(db_, "ALTER TABLE state_merge_blocks RENAME TO gone");
  EXPECT_EQ(state_split::is_merge_blocked(db_, StateTable::People, 4, 4).value(), std::nullopt);
  EXPECT_EQ(state_split::is_merge_blocked(db_, StateTable::Commitments, 4, 5).value(), std::nullopt);
  EXPECT_FALSE(state_split::is_merge_blocked(db_, StateTable::People, 4, 5));
}

// The decision outlives everything that would propose or perform the merge:
// the candidate search, the user's merge, the automatic de-duplication, and
// a merge of one of the two with a third record.
TEST_F(KeepSeparateTest, NoLaterMergeUndoesTheDecision) {
  const int64_t nora = add_person("Nora");
  const int64_t vale = add_person("Nora Vale");
  const int64_t noravale = add_person("noravale");
  ASSERT_EQ(candidates(db_, StateTable::People)->size(), 3u);
  ASSERT_EQ(kept({StateTable::People, vale, nora}), (Answer<Done>{Done{}}));

  auto proposed = candidates(db_, StateTable::People);
  ASSERT_TRUE(proposed);
  for (const Candidate& candidate : *proposed) EXPECT_NE(candidate.ids, (std::array<int64_t, 2>{nora, vale}));
  const std::vector<std::string> before = testing::state_snapshot(db_);
  EXPECT_EQ(merge(db_, {StateTable::People, {nora, vale}}, 2'000).value(),
            (Answer<MergeOutcome>{
                Refusal{"these records cannot be merged: you split them apart, or edited both by hand"}}));
  EXPECT_EQ(entity_dedupe::merge(db_, StateTable::People, std::vector<int64_t>{vale, nora}, std::nullopt, 2'000), 0);
  EXPECT_EQ(testing::state_snapshot(db_), before);

  // Nora absorbs noravale and Nora Vale a later namesake: the two stay apart.
  EXPECT_EQ(merge(db_, {StateTable::People, {nora, noravale}}, 2'000).value(),
            (Answer<MergeOutcome>{MergeOutcome{nora, 1}}));
  EXPECT_TRUE(candidates(db_, StateTable::People)->empty());
  const int64_t later = add_person("Nora V.");
  EXPECT_EQ(merge(db_, {StateTable::People, {vale, later}}, 3'000).value(),
            (Answer<MergeOutcome>{MergeOutcome{vale, 1}}));
  EXPECT_TRUE(candidates(db_, StateTable::People)->empty());
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM people"), 2);
}

}  // namespace
}  // namespace ombrix_memory::state_merge
