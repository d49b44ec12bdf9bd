#include "ombrix_memory/search/terms/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_memory::search::terms {
namespace {

TEST(TermsScript, ClassifiesEachCharacter) {
  const struct {
    char32_t c;
    Script expected;
  } cases[] = {
      {U'a', Script::Word},      {U'Z', Script::Word},      {U'7', Script::Word},      {U'é', Script::Word},
      {U'Ж', Script::Word},      {U'λ', Script::Word},      {U'٣', Script::Word},      {U'²', Script::Word},
      {U' ', Script::Other},     {U'-', Script::Other},     {U'。', Script::Other},    {U'・', Script::Other},
      {U'😀', Script::Other},     {0x110000, Script::Other},  // an invalid byte
      {U'々', Script::Han},      {U'〆', Script::Han},      {U'〇', Script::Han},      {U'ヵ', Script::Han},
      {U'ヶ', Script::Han},      {U'東', Script::Han},      {U'㐀', Script::Han},      {U'豈', Script::Han},
      {U'𠮷', Script::Han},      {U'ゝ', Script::Hiragana}, {U'ゞ', Script::Hiragana}, {U'ぁ', Script::Hiragana},
      {U'ゖ', Script::Hiragana}, {U'の', Script::Hiragana}, {U'ァ', Script::Katakana}, {U'ー', Script::Katakana},
      {U'ヿ', Script::Katakana}, {U'ㇰ', Script::Katakana}, {U'ｶ', Script::Katakana},  {U'ﾟ', Script::Katakana},
      {U'ᄀ', Script::Hangul},   {U'ㄱ', Script::Hangul},   {U'한', Script::Hangul},   {U'힣', Script::Hangul},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(script(c.c), c.expected) << "U+" << std::hex << static_cast<uint32_t>(c.c);
  }
}

TEST(TermsSegments, SplitsIntoMaximalRunsThatConcatenateBack) {
  const struct {
    std::string text;
    std::vector<ScriptRun> expected;
  } cases[] = {
      {"", {}},
      {"hello", {{Script::Word, "hello"}}},
      {"AIの会議", {{Script::Word, "AI"}, {Script::Hiragana, "の"}, {Script::Han, "会議"}}},
      {"ミーティング・メモ", {{Script::Katakana, "ミーティング"}, {Script::Other, "・"}, {Script::Katakana, "メモ"}}},
      {"Café 한국어!",
       {{Script::Word, "Café"}, {Script::Other, " "}, {Script::Hangul, "한국어"}, {Script::Other, "!"}}},
      {"q3 2024", {{Script::Word, "q3"}, {Script::Other, " "}, {Script::Word, "2024"}}},
      {"人々", {{Script::Han, "人々"}}},
      {"a\xFF"
       "b",
       {{Script::Word, "a"}, {Script::Other, "\xFF"}, {Script::Word, "b"}}},
  };
  for (const auto& c : cases) {
    const std::vector<ScriptRun> runs = segments(c.text);
    EXPECT_EQ(runs, c.expected) << c.text;
    std::string joined;
    for (const ScriptRun& run : runs) {
      joined += run.text;
    }
    EXPECT_EQ(joined, c.text);
  }
}

TEST(TermsCjkUnits, JoinsOkuriganaAndSplitsOnParticles) {
  const struct {
    std::string text;
    std::vector<CjkUnit> expected;
  } cases[] = {
      {"取り消し", {{"取消", "取り消し", true, Script::Han}}},
      {"東京の大学", {{"東京", "東京", false, Script::Han}, {"大学", "大学", false, Script::Han}}},
      // Two hiragana before more Han count as inner okurigana, whatever they are.
      {"送った資料", {{"送資料", "送った資料", true, Script::Han}}},
      {"書き", {{"書", "書き", false, Script::Han}}},
      // Longer hiragana after Han closes the unit and is dropped.
      {"書きました", {{"書", "書", false, Script::Han}}},
      // Three hiragana are too long for okurigana: the unit closes and they are dropped.
      {"会議ですよね", {{"会議", "会議", false, Script::Han}}},
      // A particle between Han runs closes the unit and is dropped.
      {"東京で会議", {{"東京", "東京", false, Script::Han}, {"会議", "会議", false, Script::Han}}},
      {"ひらがな", {{"ひらがな", "ひらがな", false, Script::Hiragana}}},
      {"会議ミーティング서울",
       {{"会議", "会議", false, Script::Han},
        {"ミーティング", "ミーティング", false, Script::Katakana},
        {"서울", "서울", false, Script::Hangul}}},
      {"東京 2024 大阪", {{"東京", "東京", false, Script::Han}, {"大阪", "大阪", false, Script::Han}}},
      {"hello world", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cjk_units(segments(c.text)), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace ombrix_memory::search::terms
