#include "ombrix_memory/search/query/words.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace ombrix_memory::search::query {
namespace {

TEST(QueryNormalizeWords, LowersAndKeepsOnlyAlphanumericWords) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {"?!\"()", ""},
      {"Q3 plan: Alice's deck!", "q3 plan alice s deck"},
      {"  Hello\t\nWORLD  ", "hello world"},
      {"ÉCOLE Straße", "école straße"},
      {"İstanbul", "i\u0307stanbul"},  // full mapping gives i and a combining dot, which stays in the word
      {"ΟΔΟΣ", "οδοσ"},               // one character at a time: no final-sigma rule
      {"東京の会議、明日", "東京の会議 明日"},
      {"a\xff" "b", "a b"},  // an invalid byte is a gap, so the result stays valid UTF-8
      {std::string("a\0b", 3), "a b"},
      {"x—y…z", "x y z"},
      {"①２", "①２"},  // other numeric characters are kept
      {"किताब और หนังสือ!", "किताब और หนังสือ"},  // vowel signs belong to their words
      {"हिन्दी ที่นี่", "हिन्दी ที่นี่"},            // so do the virama and the tone marks
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_words(c.text), c.expected) << c.text;
  }
}

TEST(QueryContainsPhrase, MatchesWholeWordsOnly) {
  const std::vector<std::string_view> cues = {"meeting", "open loop"};
  const struct {
    std::string words;
    bool expected;
  } cases[] = {
      {"", false},
      {"meeting", true},
      {"the meeting today", true},
      {"recent meetings", false},
      {"premeeting", false},
      {"an open loop left", true},
      {"open loops", false},
      {"open  loop", false},  // words come normalised, one space apart
  };
  for (const auto& c : cases) {
    EXPECT_EQ(contains_phrase(c.words, cues), c.expected) << c.words;
  }
  EXPECT_FALSE(contains_phrase("meeting", {}));
}

TEST(QuerySourceCue, KnowsRecordKindWordsInAnyCase) {
  const struct {
    std::string word;
    bool expected;
  } cases[] = {
      {"meeting", true},   {"Meeting", true},  {"PROJECT", true}, {"day", true},
      {"status", true},    {"conversation", true}, {"meetings", false}, {"days", false},
      {"Alice", false},    {"", false},        {"brief ", false},   {"commitments", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_source_cue(c.word), c.expected) << c.word;
  }
}

TEST(QueryAlphanumericPieces, SplitsAtEveryOtherCharacter) {
  const struct {
    std::string text;
    std::vector<std::string_view> expected;
  } cases[] = {
      {"", {}},
      {"--", {}},
      {"Alice's deck", {"Alice", "s", "deck"}},
      {"  iPhone,NASA  ", {"iPhone", "NASA"}},
      {"会議、東京", {"会議", "東京"}},
      {"किताब, หนังสือ", {"किताब", "หนังสือ"}},
      {"a\xff" "b", {"a", "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(alphanumeric_pieces(c.text), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace ombrix_memory::search::query
