#include "ombrix_memory/search/federated/field_match.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

namespace ombrix_memory::search::federated {
namespace {

FieldMatch match(std::string_view query, std::string_view head, std::string_view body) {
  const std::array<std::string_view, 2> fields = {head, body};
  return match_fields(terms::query_concepts(query), fields);
}

TEST(FieldMatchTest, NormalizedTextHoldsEveryWordBetweenSpaces) {
  const std::array<std::string_view, 1> field = {"Re: Q3-plan (final)"};
  const FieldMatch matched = match_fields({}, field);
  EXPECT_EQ(matched.normalized_text, " re q3 plan final ");
  EXPECT_EQ(matched.coverage, 0);
  EXPECT_EQ(matched.exact_coverage, 0);
  EXPECT_TRUE(matched.concept_hits.empty());
}

TEST(FieldMatchTest, ExactCoverageNeedsTheWholeToken) {
  const FieldMatch whole = match("plan", "The plan", "");
  EXPECT_EQ(whole.concept_hits, std::vector<bool>{true});
  EXPECT_EQ(whole.exact_coverage, 1.0);

  const FieldMatch longer = match("plan", "Plans", "");
  EXPECT_EQ(longer.concept_hits, std::vector<bool>{true});  // the word occurs inside "plans"
  EXPECT_EQ(longer.coverage, 1.0);
  EXPECT_EQ(longer.exact_coverage, 0.0);

  const FieldMatch half = match("plan budget", "", "the budget sheet");
  EXPECT_EQ(half.concept_hits, (std::vector<bool>{false, true}));
  EXPECT_EQ(half.coverage, 0.5);
  EXPECT_EQ(half.exact_coverage, 0.5);
}

TEST(FieldMatchTest, JapaneseCountsExactOnlyThroughItsHit) {
  const FieldMatch found = match("会議", "", "明日の会議について");
  EXPECT_EQ(found.exact_coverage, 1.0);
  EXPECT_EQ(found.normalized_text, " 明日の会議について ");
  const FieldMatch missing = match("会議", "", "予定表");
  EXPECT_EQ(missing.exact_coverage, 0.0);
}

}  // namespace
}  // namespace ombrix_memory::search::federated
