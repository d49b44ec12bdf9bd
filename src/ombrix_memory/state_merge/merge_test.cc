#include "ombrix_memory/state_merge/merge.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "ombrix_memory/testing/parse_cases.h"
#include "ombrix_memory/testing/state_rows.h"
#include "ombrix_memory/testing/state_snapshot.h"

namespace ombrix_memory::state_merge {
namespace {

using state::StateTable;
using state_edit::Refusal;
using testing::run;
using testing::scalar_int;

TEST(ParseMerge, TheFirstFailingRuleDecides) {
  const testing::ParseCase<MergeRequest> cases[] = {
      {R"({"table": "people", "ids": [7, 7, 3], "note": "ignored"})", MergeRequest{StateTable::People, {3, 7}}},
      {R"({"table": "projects", "ids": [9223372036854775807, 1]})",
       MergeRequest{StateTable::Projects, {1, 9223372036854775807}}},
      {"people", "body is not JSON"},
      {"", "body is not JSON"},
      {R"(["people"])", "table must be people or projects"},
      {R"({"ids": [1, 2]})", "table must be people or projects"},
      {R"({"table": 1, "ids": "x"})", "table must be people or projects"},
      {R"({"table": "People", "ids": [1, 2]})", "table must be people or projects"},
      {R"({"table": "commitments", "ids": [1, 2]})", "table must be people or projects"},
      {R"({"table": "open_loops", "ids": [1, 2]})", "table must be people or projects"},
      {R"({"table": "people"})", "ids must be a list"},
      {R"({"table": "people", "ids": "1,2"})", "ids must be a list"},
      {R"({"table": "people", "ids": [3, 2.0]})", "ids must be positive integers"},
      {R"({"table": "people", "ids": [3, "2"]})", "ids must be positive integers"},
      {R"({"table": "people", "ids": [3, 0]})", "ids must be positive integers"},
      {R"({"table": "people", "ids": [3, -2]})", "ids must be positive integers"},
      {R"({"table": "people", "ids": [3, 9223372036854775808]})", "ids must be positive integers"},
      {R"({"table": "people", "ids": [0]})", "ids must be positive integers"},
      {R"({"table": "people", "ids": []})", "name at least two different records"},
      {R"({"table": "people", "ids": [7, 7]})", "name at least two different records"},
      {R"({"table": "people", "ids": [1,2,3,4,5,6,7,8,9,10,10]})", MergeRequest{StateTable::People, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}},
      {R"({"table": "people", "ids": [1,2,3,4,5,6,7,8,9,10,11]})", "too many records for one merge"},
  };
  for (const auto& c : cases) testing::expect_parses(parse_merge, c);
}

class MergeTest : public testing::StateMemoryTest {
 protected:
  Answer<MergeOutcome> merged(MergeRequest request) {
    auto answer = merge(db_, request, 10'000);
    EXPECT_TRUE(answer) << answer.error().to_string();
    return answer.value_or(NotFound{});
  }
};

TEST_F(MergeTest, MergesIntoTheSurvivorAndReportsIt) {
  const int64_t nora = add_person("Nora");
  const int64_t vale = add_person("Nora Vale");
  const int64_t bo = add_person("Bo Nora");
  EXPECT_EQ(merged({StateTable::People, {vale, bo, nora}}), (Answer<MergeOutcome>{MergeOutcome{nora, 2}}));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM people"), 1);
}

TEST_F(MergeTest, RefusalsAndMissingRecordsWriteNothing) {
  const int64_t nora = add_person("Nora");
  const int64_t vale = add_person("Nora Vale");
  const int64_t ann = add_person("Ann");
  const int64_t anna = add_person("Anna");
  const int64_t atlas = add_project("Atlas");
  pin("people", ann);
  pin("people", anna, true);
  run(db_,
      "INSERT INTO state_merge_blocks (state_table, kept_id, split_id, created_at) VALUES ('people', ?1, ?2, 500)",
      vale, nora);
  const std::vector<std::string> before = testing::state_snapshot(db_);
  const Refusal kept_apart{"these records cannot be merged: you split them apart, or edited both by hand"};
  struct Case {
    std::string name;
    MergeRequest request;
    Answer<MergeOutcome> answer;
  };
  const Case cases[] = {
      {"a record that does not exist", {StateTable::People, {nora, 999}}, NotFound{}},
      {"a project id among people", {StateTable::People, {nora, atlas + 100}}, NotFound{}},
      {"a pair the user kept apart", {StateTable::People, {nora, vale}}, kept_apart},
      {"two records the user edited", {StateTable::People, {ann, anna}}, kept_apart},
      {"commitments", {StateTable::Commitments, {1, 2}}, Refusal{"table must be people or projects"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merged(c.request), c.answer);
    EXPECT_EQ(testing::state_snapshot(db_), before);
  }
}

}  // namespace
}  // namespace ombrix_memory::state_merge
