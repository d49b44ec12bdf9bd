#include "ombrix_memory/search/terms/match_text.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::search::terms {
namespace {

Concept only_word(std::string lower) {
  return {.label = lower, .grams = {}, .word = lower, .short_word = false, .cjk = false};
}

TEST(TermsMatchText, HoldsNormalisedTextsAndBodyLength) {
  const MatchText text("Weekly ＳＹＮＣ", "ＡＩ-Driven ΣΟΦΟΣ 会議");
  EXPECT_EQ(text.title(), "weekly sync");
  EXPECT_EQ(text.body(), "ai-driven σοφοσ 会議");
  EXPECT_EQ(text.length(), 18u);
  EXPECT_EQ(text.document_length(), 11u + 18u);
  EXPECT_EQ(MatchText("", "").length(), 0u);
  EXPECT_EQ(MatchText("", "").document_length(), 0u);
  EXPECT_EQ(MatchText("İ", "").document_length(), 2u);  // lower-cased to i and a combining dot
}

TEST(TermsMatchTextFrequency, CountsTitleTwiceAndFallsBackToGrams) {
  const struct {
    std::string title;
    std::string body;
    Concept wanted;
    double expected;
  } cases[] = {
      {"Meeting notes", "The meeting ran long", only_word("meeting"), 3},
      {"", "meeting meeting meeting", only_word("meeting"), 3},
      {"ＭＥＥＴＩＮＧ", "", only_word("meeting"), 2},
      {"", "nothing here", only_word("meeting"), 0},
      {"", "Café au lait", only_word("café"), 1},
      {"", "cafe au lait", only_word("café"), 0},  // diacritics are kept
      // A word ending in sigma matches whichever sigma either side wrote.
      {"", "ΟΔΟΣ ΠΑΝΕΠΙΣΤΗΜΙΟΥ 12", query_concepts("οδος")[0], 1},
      {"", "ΟΔΟΣ ΠΑΝΕΠΙΣΤΗΜΙΟΥ 12", query_concepts("ΟΔΟΣ")[0], 1},
      {"Οδος", "στην οδος Σταδίου", query_concepts("ΟΔΟΣ")[0], 3},
      // A short word needs word boundaries and has no gram fallback.
      {"", "maintain the AI-driven plan", query_concepts("AI")[0], 1},
      {"AIの話", "", query_concepts("AI")[0], 2},
      {"", "Alan and Albert", query_concepts("Al")[0], 0},
      // A two-character Han word is searched by its one gram.
      {"", "東京の大学", query_concepts("東京")[0], 1},
      // Different okurigana: the word is absent but every gram is there.
      {"", "予約を取り消しました", query_concepts("取消")[0], 1},
      {"", "予約を取消しました", query_concepts("取り消し")[0], 1},
      {"", "会議を室で", query_concepts("会議室")[0], 0},  // 議室 is missing
      {"会議室の予約", "会議室", query_concepts("会議室")[0], 3},
      {"", "ミーティングメモ", query_concepts("ミーティング")[0], 1},
      {"", "ミーティ", query_concepts("ミーティング")[0], 0},  // katakana words have no grams
      {"", "东京大学", Concept{.label = "", .grams = {"京大", "大学"}, .word = {}, .short_word = false, .cjk = true},
       1},
      {"", "anything", Concept{}, 0},
  };
  for (const auto& c : cases) {
    MatchText text(c.title, c.body);
    EXPECT_EQ(text.frequency(c.wanted), c.expected) << c.title << " / " << c.body << " / " << c.wanted.label;
  }
}

TEST(TermsMatchTextFrequency, OneTextAnswersManyConcepts) {
  MatchText text("週次の取り消し", "AI会議室の予約");
  EXPECT_EQ(text.frequency(query_concepts("取消")[0]), 1);
  EXPECT_EQ(text.frequency(query_concepts("予約")[0]), 1);
  EXPECT_EQ(text.frequency(query_concepts("会議")[0]), 1);
  EXPECT_EQ(text.frequency(query_concepts("室予")[0]), 0);
  EXPECT_EQ(text.frequency(query_concepts("ai")[0]), 1);
}

}  // namespace
}  // namespace ombrix_memory::search::terms
