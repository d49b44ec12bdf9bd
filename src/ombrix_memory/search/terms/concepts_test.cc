#include "ombrix_memory/search/terms/concepts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/search/terms/grams.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

Concept word(std::string label, std::string lower) {
  return {.label = std::move(label), .grams = {}, .word = std::move(lower), .short_word = false, .cjk = false};
}

Concept short_word(std::string label, std::string gram) {
  return {.label = std::move(label), .grams = {std::move(gram)}, .word = {}, .short_word = true, .cjk = false};
}

Concept cjk(std::string label, std::vector<std::string> grams, std::optional<std::string> lower) {
  return {
      .label = std::move(label), .grams = std::move(grams), .word = std::move(lower), .short_word = false, .cjk = true};
}

TEST(TermsQueryConcepts, FindsWordsShortWordsAndCjkUnits) {
  const struct {
    std::string query;
    std::vector<Concept> expected;
  } cases[] = {
      {"", {}},
      {"what did you tell me", {}},
      {"?! … — ・。", {}},
      {"Meeting with Al about QA", {word("Meeting", "meeting"), short_word("Al", "al"), short_word("QA", "qa")}},
      {"ok re AI 12", {short_word("AI", "ai")}},
      {"budget 2024 x", {word("budget", "budget"), word("2024", "2024")}},
      {"yesterday's meeting recently", {word("meeting", "meeting")}},
      {"ＭＥＥＴＩＮＧ ｗｉｔｈ ＡＩ", {word("MEETING", "meeting"), short_word("AI", "ai")}},
      {"Café ΟΔΟΣ Москва", {word("Café", "café"), word("ΟΔΟΣ", "οδοσ"), word("Москва", "москва")}},
      {"ΟΔΟΣ οδος Οδοσ", {word("ΟΔΟΣ", "οδοσ")}},  // either sigma: the same word, compared as documents are
      {"किताब หนังสือ", {word("किताब", "किताब"), word("หนังสือ", "หนังสือ")}},
      {"東京の大学", {cjk("東京", {"東京"}, {}), cjk("大学", {"大学"}, {})}},
      {"会議室", {cjk("会議室", {"会議", "議室"}, "会議室")}},
      {"人工智能", {cjk("人工智能", {"人工", "工智", "智能"}, "人工智能")}},
      {"取り消し", {cjk("取り消し", {"取消"}, "取り消し")}},
      {"予約し", {cjk("予約し", {"予約"}, "予約し")}},
      {"送った資料", {cjk("送った資料", {"送資", "資料"}, "送った資料")}},
      {"ミーティング", {cjk("ミーティング", {}, "ミーティング")}},
      {"メモ", {cjk("メモ", {"メモ"}, {})}},
      {"ｶﾀ", {cjk("カタ", {"カタ"}, {})}},
      {"서울 서울시청", {cjk("서울", {"서울"}, {}), cjk("서울시청", {}, "서울시청")}},
      {"会議の内容と詳細", {cjk("会議", {"会議"}, {})}},  // fillers dropped
      {"AIの会議室でQA", {short_word("AI", "ai"), short_word("QA", "qa"), cjk("会議室", {"会議", "議室"}, "会議室")}},
      {"東の", {}},  // one Han character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_concepts(c.query), c.expected) << c.query;
  }
}

TEST(TermsQueryConcepts, StripsJapaneseDatesBeforeSegmenting) {
  const struct {
    std::string query;
    std::vector<Concept> expected;
  } cases[] = {
      {"3日前に送った資料", {cjk("送った資料", {"送資", "資料"}, "送った資料")}},
      {"過去7日の会議", {cjk("会議", {"会議"}, {})}},
      {"7日の会議", {cjk("会議", {"会議"}, {})}},  // "7" is too short, "日" is one character
      {"昨日の打ち合わせ", {cjk("打ち合わせ", {"打合"}, "打ち合わせ")}},
      {"先週", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_concepts(c.query), c.expected) << c.query;
  }
}

TEST(TermsQueryConcepts, HiraganaWordsOnlyWhenNothingElseWasFound) {
  EXPECT_EQ(query_concepts("ありがとう"),
            (std::vector<Concept>{
                {.label = "ありがとう", .grams = {}, .word = "ありがとう", .short_word = false, .cjk = true}}));
  EXPECT_EQ(query_concepts("ありがとう meeting"), (std::vector<Concept>{word("meeting", "meeting")}));
  EXPECT_TRUE(query_concepts("ねえ").empty());
}

TEST(TermsQueryConcepts, RepeatsAreSkippedAndTheListStopsAt24) {
  std::string query;
  std::vector<Concept> expected;
  for (int i = 1; i <= 30; ++i) {
    const std::string w = "word" + std::to_string(i);
    query += w + " " + w + " ";  // a repeat takes no place
    if (expected.size() < kMaxConcepts) {
      expected.push_back(word(w, w));
    }
  }
  EXPECT_EQ(query_concepts(query), expected);
  // Same grams and word make the same concept whatever the label.
  EXPECT_EQ(query_concepts("Meeting MEETING meeting ＡＩ ai"),
            (std::vector<Concept>{word("Meeting", "meeting"), short_word("AI", "ai")}));
}

// `count` characters counting up from `first`, `cycle` different ones in turn.
std::string run_of(char32_t first, size_t cycle, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) ombrix_redact::unicode::append_utf8(out, first + static_cast<char32_t>(i % cycle));
  return out;
}

// Pasted text can hold one unbroken run of any length; its concept covers only
// the first kMaxConceptChars characters, which bounds its grams and its word.
TEST(TermsQueryConcepts, LongRunsAreSearchedByTheirBeginning) {
  const std::string han = run_of(U'一', 1'000, kMaxConceptChars);
  const std::string katakana = run_of(U'ア', 40, kMaxConceptChars);
  const std::string latin(kMaxConceptChars, 'x');
  const struct {
    std::string query;
    std::vector<Concept> expected;
  } cases[] = {
      {han, {cjk(han, bigrams(han), han)}},
      {run_of(U'一', 1'000, 3 * kMaxConceptChars), {cjk(han, bigrams(han), han)}},
      // Okurigana join two runs into one unit, whose base and surface are each cut.
      {run_of(U'一', 1'000, 100) + "り" + run_of(U'一' + 100, 1'000, 100),
       {cjk(run_of(U'一', 1'000, 100) + "り" + run_of(U'一' + 100, 1'000, kMaxConceptChars - 101), bigrams(han),
            run_of(U'一', 1'000, 100) + "り" + run_of(U'一' + 100, 1'000, kMaxConceptChars - 101))}},
      {run_of(U'ア', 40, 3 * kMaxConceptChars), {cjk(katakana, {}, katakana)}},
      {std::string(3 * kMaxConceptChars, 'x'), {word(latin, latin)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(query_concepts(c.query), c.expected) << c.query.size() << " bytes";
  }
  EXPECT_EQ(bigrams(han).size(), kMaxConceptChars - 1);
}

TEST(TermsSameConcept, ComparesGramsAndWordOnly) {
  EXPECT_TRUE(same_concept(word("A", "x"), {.label = "B", .grams = {}, .word = "x", .short_word = true, .cjk = true}));
  EXPECT_FALSE(same_concept(word("A", "x"), word("A", "y")));
  EXPECT_FALSE(same_concept(short_word("ai", "ai"), word("ai", "ai")));
  EXPECT_FALSE(same_concept(cjk("a", {"会議", "議室"}, {}), cjk("a", {"議室", "会議"}, {})));
}

}  // namespace
}  // namespace ombrix_memory::search::terms
