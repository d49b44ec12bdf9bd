#include "ombrix_memory/search/query/anchors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_memory::search::query {
namespace {

QueryAnchor quoted(std::string text) { return {.text = std::move(text), .quoted = true}; }
QueryAnchor name(std::string text) { return {.text = std::move(text), .quoted = false}; }

TEST(QueryPushAnchor, AddsNormalisedNewTextWhileThereIsRoom) {
  const struct {
    std::string label;
    std::vector<QueryAnchor> before;
    std::string text;
    bool quoted;
    std::vector<QueryAnchor> expected;
  } cases[] = {
      {"adds normal form", {}, "Alice's Deck", true, {quoted("alice s deck")}},
      {"nothing left after normalising", {}, " ?! ", true, {}},
      {"empty", {}, "", false, {}},
      {"repeat of an existing normal form", {name("alice")}, "ALICE", true, {name("alice")}},
      {"full list", {name("a1"), name("b1"), name("c1")}, "dave", false, {name("a1"), name("b1"), name("c1")}},
      {"96 characters", {}, std::string(96, 'x'), true, {quoted(std::string(96, 'x'))}},
      {"97 characters", {}, std::string(97, 'x'), true, {}},
      {"96 characters counted, not bytes", {}, "é" + std::string(95, 'y'), false,
       {name("é" + std::string(95, 'y'))}},
  };
  for (const auto& c : cases) {
    std::vector<QueryAnchor> anchors = c.before;
    push_anchor(anchors, c.text, c.quoted);
    EXPECT_EQ(anchors, c.expected) << c.label;
  }
}

TEST(QueryAnchors, ReadsQuotedPhrasesThenNameLikeWords) {
  const std::string q96(96, 'q');
  const std::string q97(97, 'q');
  const struct {
    std::string query;
    std::vector<QueryAnchor> expected;
  } cases[] = {
      {"", {}},
      {"what did I say about budgets", {}},
      {"what did Alice promise in the standup yesterday?", {name("alice")}},
      {"\"Quarterly review\" deck", {quoted("quarterly review"), name("quarterly")}},
      {"\u201CQuarterly review\u201D deck", {quoted("quarterly review"), name("quarterly")}},
      {"\u201Cmixed marks\" close", {quoted("mixed marks")}},
      {"\"" + q96 + "\"", {quoted(q96)}},
      {"\"" + q97 + "\"", {}},
      {"\"" + q97 + "\" then \"short one\"", {quoted("short one")}},
      {"an \"unclosed phrase", {}},
      {"\"\" and \"?!\"", {}},
      {"\"Atlas\" Atlas", {quoted("atlas")}},
      {"Meeting notes from Project Atlas", {name("atlas")}},
      {"my iPhone and McKay", {name("iphone"), name("mckay")}},
      {"NASA A 3D x", {}},
      {"What Que Qué When", {}},
      {"Status of Standup with Bob", {name("bob")}},
      {"\"one\" \"two\" \"three\" \"four\" Alice", {quoted("one"), quoted("two"), quoted("three")}},
      {"\"one\" \"two\" Alice Bobby Carol", {quoted("one"), quoted("two"), name("alice")}},
      {"Alice alice ALICE Alice", {name("alice")}},
      {"McKay Mckay", {name("mckay")}},
      {"Ölçüm Émile", {name("ölçüm"), name("émile")}},
      {"Όλγα", {name("όλγα")}},
      {"東京で会議", {}},
      {"A東京", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_anchors(c.query), c.expected) << c.query;
  }
}

TEST(QueryAnchors, SkipsNameLikeWordsLongerThanAnAnchor) {
  const std::string long_name = "A" + std::string(96, 'b');
  EXPECT_EQ(query_anchors(long_name), std::vector<QueryAnchor>{});
  const std::string longest_name = "A" + std::string(95, 'b');
  EXPECT_EQ(query_anchors(longest_name), std::vector<QueryAnchor>{name("a" + std::string(95, 'b'))});
}

}  // namespace
}  // namespace ombrix_memory::search::query
