#include "ombrix_memory/entity_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ombrix_memory::entity_names {
namespace {

using Names = std::vector<std::string>;

TEST(ParseAliases, KeepsTheStringElementsOfAnArrayAndNothingElse) {
  struct Case {
    std::string name;
    std::optional<std::string> column;
    Names aliases;
  };
  const Case cases[] = {
      {"NULL", std::nullopt, {}},
      {"empty text", "", {}},
      {"JSON null", "null", {}},
      {"object", "{}", {}},
      {"bare string", "\"Ann\"", {}},
      {"numbers", "[1, 2]", {}},
      {"broken", "[\"Ann\"", {}},
      {"trailing text", "[\"Ann\"] x", {}},
      {"mixed, as stored", " [\"Ann\", 3, \"\", \" Bo \", null, [\"C\"]] ", {"Ann", "", " Bo "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_aliases(c.column), c.aliases);
  }
}

TEST(Related, SharedKeysOrWordPrefixesOfLongEnoughWords) {
  struct Case {
    Names keys;
    Names other_keys;
    bool related;
  };
  const Case cases[] = {
      {{"nora vale"}, {"noravale"}, true},
      {{"ann"}, {"anna smith"}, true},
      {{"al"}, {"al smith"}, false},
      {{"al"}, {"al"}, true},
      {{"bob lee", "robert"}, {"rob"}, true},
      {{"ann lee"}, {"bo chen"}, false},
      {{"\u5c71\u7530"}, {"\u5c71\u7530 \u592a\u90ce"}, true},
      {{"li"}, {"lin"}, false},
      {{""}, {""}, false},
      {{}, {"ann"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.empty() ? "<none>" : c.keys.front());
    EXPECT_EQ(related(c.keys, c.other_keys), c.related);
    EXPECT_EQ(related(c.other_keys, c.keys), c.related);
  }
}

TEST(NameCase, FlatSpellingsGiveWayToMixedOnesOfTheSameName) {
  struct Case {
    std::string name;
    bool flat;
  };
  const Case cases[] = {
      {"", false},          {"123", false},      {"acme", true},     {"ACME", true},         {"acme 2", true},
      {"Acme", false},      {"iPhone", false},   {"\u00c9COLE", true}, {"\u00e9cole", true}, {"\u00c9cole", false},
      {"STRA\u00dfE", false},  // upper-cased in full it is STRASSE, so it is not written in one case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(flat_case(c.name), c.flat);
  }
  EXPECT_TRUE(better_case("nora vale", "Nora Vale"));
  EXPECT_FALSE(better_case("Nora Vale", "nora vale"));
  EXPECT_TRUE(better_case("NORA", "Nora"));
  EXPECT_FALSE(better_case("nora", "Nori"));
}

TEST(BetterName, ExtendsByWholeWordsOrCapitalisationOnly) {
  struct Case {
    std::string current;
    std::string candidate;
    bool better;
  };
  const Case cases[] = {
      {"Nora", "Nora Vale", true},
      {"Nora Vale", "Nora", false},
      {"nora", "Nora", true},  // the case rule, although the word counts are equal
      {"Ann", "Annabel Lee", false},
      {"Team", "Team 2", false},
      {"Nora", "Nora: Vale", false},
      {"Nora", "Nora/Vale", false},
      {"Nora", "Nora (Vale)", false},
      {"Nora", "Nora | Vale", false},
      {"Nora", "Nora \u00b7 Vale", false},
      {"Nora", "Nora \u2013 Vale", false},
      {"Nora", "Nora \u2014 Vale", false},
      {"Nora", "Nora \u2022 Vale", false},
      {"Nora", "nora@vale.example", false},
      {"nora", "Nora Anne Beth Vale Smith", false},  // five words, even as a better capitalisation
      {"", "Nora Vale", false},
      {"Nora", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current + " -> " + c.candidate);
    EXPECT_EQ(better_name(c.current, c.candidate), c.better);
  }
  // Each candidate is judged against the best so far: "ANN LEE" loses to "Ann Lee".
  EXPECT_EQ(fullest("ann", Names{"Ann", "Ann Lee", "ANN LEE"}), "Ann Lee");
  EXPECT_EQ(fullest("  ann  ", Names{}), "ann");
}

TEST(UnionNames, KeepsTheFirstSpellingOfEachKeyUpToTwelve) {
  Names names = {"  Bo  ", "BO", "Nora", "tab\there", std::string(81, 'x'), std::string(80, 'y'), "", "Vale"};
  EXPECT_EQ(union_names(names, "nora"), (Names{"Bo", std::string(80, 'y'), "Vale"}));
  Names many;
  for (char c = 'a'; c <= 'm'; ++c) many.push_back(std::string(3, c));
  const Names kept = union_names(many, "");
  ASSERT_EQ(kept.size(), 12u);
  EXPECT_EQ(kept.back(), "lll");
}

TEST(WordContexts, FindsWholeWordsOrAnyCjkRun) {
  using Found = std::vector<std::pair<std::string_view, std::string_view>>;
  EXPECT_EQ(word_contexts("ann lee", "ann"), (Found{{"", " lee"}}));
  EXPECT_EQ(word_contexts("lee ann", "ann"), (Found{{"lee ", ""}}));
  EXPECT_TRUE(word_contexts("anna", "ann").empty());
  EXPECT_TRUE(word_contexts("joann", "ann").empty());
  EXPECT_EQ(word_contexts("ann, ann", "ann").size(), 2u);
  EXPECT_EQ(word_contexts("\u5c71\u7530\u592a\u90ce", "\u5c71\u7530").size(), 1u);
  EXPECT_TRUE(word_contexts("ann", "").empty());
}

}  // namespace
}  // namespace ombrix_memory::entity_names
