#include "ombrix_memory/state/evidence_sources.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state {
namespace {

using Groups = std::vector<EvidenceSource>;

class EvidenceSourcesTest : public testing::StateMemoryTest {
 protected:
  // Five screen captures from one application, two from another, one screen
  // text event (whose application is not told) and two mails.
  int64_t add_linked_row() {
    const int64_t commitment = add_commitment("ship it");
    for (int i = 0; i < 5; ++i) link("commitments", commitment, add_event("a", 1, "capture", "com.example.chat"));
    for (int i = 0; i < 2; ++i) link("commitments", commitment, add_event("b", 1, "screen_ocr", "com.example.docs"));
    link("commitments", commitment, add_event("c", 1, "screen_text", "com.example.docs"));
    for (int i = 0; i < 2; ++i) link("commitments", commitment, add_event("d", 1, "gmail", "com.google.mail"));
    return commitment;
  }
};

TEST_F(EvidenceSourcesTest, GroupsBySourceAndScreenApplicationLargestFirst) {
  const int64_t commitment = add_linked_row();
  const Groups all = {
      {"capture", "com.example.chat", 5},
      {"gmail", std::nullopt, 2},
      {"screen_ocr", "com.example.docs", 2},
      {"screen_text", std::nullopt, 1},
  };
  EXPECT_EQ(evidence_sources(db_, StateTable::Commitments, commitment, std::numeric_limits<size_t>::max()), all);
  EXPECT_EQ(evidence_sources(db_, StateTable::Commitments, commitment, 2), Groups(all.begin(), all.begin() + 2));
  EXPECT_EQ(evidence_sources(db_, StateTable::OpenLoops, commitment, 2), Groups{});
}

TEST_F(EvidenceSourcesTest, ManyRowsInOneReadEachCappedAndOnlyRowsWithLinks) {
  const int64_t linked = add_linked_row();
  const int64_t single = add_commitment("one");
  link("commitments", single, add_event("e", 1, "slack", std::nullopt));
  const int64_t unlinked = add_commitment("none");
  const std::vector<int64_t> ids = {unlinked, single, linked};

  const auto two_each = evidence_sources_many(db_, StateTable::Commitments, ids, 2);
  ASSERT_TRUE(two_each) << two_each.error().to_string();
  EXPECT_EQ(*two_each, (std::unordered_map<int64_t, Groups>{
                           {linked, {{"capture", "com.example.chat", 5}, {"gmail", std::nullopt, 2}}},
                           {single, {{"slack", std::nullopt, 1}}},
                       }));

  const auto none_each = evidence_sources_many(db_, StateTable::Commitments, ids, 0);
  ASSERT_TRUE(none_each);
  EXPECT_EQ(*none_each, (std::unordered_map<int64_t, Groups>{{linked, {}}, {single, {}}}));
  EXPECT_TRUE(evidence_sources_many(db_, StateTable::Commitments, std::vector<int64_t>{}, 2)->empty());
}

TEST(EvidenceSourceJson, LeavesOutAMissingApplication) {
  EXPECT_EQ(to_json(EvidenceSource{"capture", "com.example.chat", 5}).dump(),
            R"({"source":"capture","app_bundle_id":"com.example.chat","count":5})");
  EXPECT_EQ(to_json(EvidenceSource{"gmail", std::nullopt, 2}).dump(), R"({"source":"gmail","count":2})");
}

}  // namespace
}  // namespace ombrix_memory::state
