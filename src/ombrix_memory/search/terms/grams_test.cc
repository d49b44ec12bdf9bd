#include "ombrix_memory/search/terms/grams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

using Grams = std::set<std::string>;

// `count` distinct Han characters from U+4E00 on.
std::string han_text(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    ombrix_redact::unicode::append_utf8(text, static_cast<char32_t>(0x4E00 + i));
  }
  return text;
}

TEST(TermsBigrams, OverlappingWindowsOfTwoCharacters) {
  const struct {
    std::string text;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"東", {}},
      {"ab", {"ab"}},
      {"会議室", {"会議", "議室"}},
      {"𠮷野家", {"𠮷野", "野家"}},
      {"ミーティ", {"ミー", "ーテ", "ティ"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bigrams(c.text), c.expected) << c.text;
  }
}

TEST(TermsCollectGrams, ShortWordsAndCjkBigramsOfTheNormalisedText) {
  const struct {
    std::string text;
    Grams expected;
  } cases[] = {
      {"", {}},
      {"A long meeting about planning", {}},
      {"AI and UI in q3, ok, 12", {"ai", "ui", "q3"}},  // ok is a stopword, 12 has no letter
      {"ＡＩ ｑ３", {"ai", "q3"}},                      // full-width folds first
      {"Ωμ ДА", {"ωμ", "да"}},                          // any script with spaces
      {"東京の大学で会議室", {"東京", "大学", "会議", "議室"}},
      {"予約を取り消しました", {"予約", "取消"}},
      {"ひらがなだけ", {}},  // hiragana units yield no grams
      {"東の", {}},          // a one-character unit yields nothing
      {"ミーティング", {"ミー", "ーテ", "ティ", "ィン", "ング"}},
      {"ｶﾀ", {"カタ"}},  // half-width katakana composes
      {"서울시청 AI", {"ai", "서울", "울시", "시청"}},
      {"人工智能", {"人工", "工智", "智能"}},
  };
  for (const auto& c : cases) {
    Grams grams;
    collect_grams(c.text, grams);
    EXPECT_EQ(grams, c.expected) << c.text;
  }
}

TEST(TermsCollectGrams, StopsAtTheCapKeepingTheFirstGramsInTextOrder) {
  const std::string text = han_text(kMaxGrams + 500);
  Grams grams;
  collect_grams(text, grams);
  const std::vector<std::string> all = bigrams(text);
  EXPECT_EQ(grams, Grams(all.begin(), all.begin() + kMaxGrams));
}

TEST(TermsCollectGrams, ShortWordsAreNotCapped) {
  Grams grams;
  collect_grams(han_text(kMaxGrams + 1), grams);
  ASSERT_EQ(grams.size(), kMaxGrams);
  collect_grams("ai 東京", grams);
  EXPECT_TRUE(grams.contains("ai"));
  EXPECT_FALSE(grams.contains("東京"));
  EXPECT_EQ(grams.size(), kMaxGrams + 1);
}

TEST(TermsGramSet, GramsOfOneText) {
  EXPECT_EQ(gram_set("AIの会議室"), (std::unordered_set<std::string>{"ai", "会議", "議室"}));
  EXPECT_TRUE(gram_set("plain words only").empty());
}

TEST(TermsIndexGrams, SortedUniqueAndSpaceJoined) {
  const struct {
    std::optional<std::string> title;
    std::string body;
    std::string expected;
  } cases[] = {
      {std::nullopt, "", ""},
      {"Weekly planning", "Nothing short or CJK here", ""},
      {std::nullopt, "会議室", "会議 議室"},
      {"AI 会議", "東京 会議 AI", "ai 会議 東京"},  // bytes order, no repeats
      {"ＵＩ", "ui ai", "ai ui"},
  };
  for (const auto& c : cases) {
    const std::optional<std::string_view> title = c.title ? std::optional<std::string_view>(*c.title) : std::nullopt;
    EXPECT_EQ(index_grams(title, c.body), c.expected) << c.body;
  }
}

TEST(TermsIndexGrams, TitleAndBodyShareOneCap) {
  const std::string joined = index_grams(han_text(kMaxGrams + 1), "東京");
  EXPECT_EQ(std::count(joined.begin(), joined.end(), ' ') + 1, static_cast<long>(kMaxGrams));
  EXPECT_EQ(joined.find("東京"), std::string::npos);
}

}  // namespace
}  // namespace ombrix_memory::search::terms
