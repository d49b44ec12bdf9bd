#include "ombrix_memory/search/excerpt.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::excerpt {
namespace {

using ombrix_redact::unicode::code_points;

std::string repeat(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Filler prose of long lines, so no line is weak.
std::string filler(size_t sentences) { return repeat("the weather report said nothing of note today. ", sentences); }

TEST(ExcerptWindow, ShortTextsAndEmptyWindows) {
  EXPECT_EQ(window("  \n budget review \n", "budget", 80, 26), "budget review");
  EXPECT_EQ(window(filler(20), "weather", 0, 0), "");
  EXPECT_EQ(window("", "anything", 10, 3), "");
}

TEST(ExcerptWindow, WithoutAMatchStartsAtTheFirstVisibleTextOffShortLines) {
  const std::string text = "\n\nFile  Edit  View\n12:04\n" + filler(10);
  const std::string excerpt = window(text, "", 40, 13);
  EXPECT_EQ(excerpt, "…the weather report said nothing of note…");
}

TEST(ExcerptWindow, AMatchNearTheEndKeepsTheWindowFull) {
  const std::string text = filler(10) + "and the quarterly budget";
  const std::string excerpt = window(text, "budget", 30, 10);
  EXPECT_EQ(excerpt, "…oday. and the quarterly budget");  // the last 30 characters
}

TEST(ExcerptSpan, PrefersMoreDistinctConceptsOverMoreMatches) {
  // Three matches of one concept early, then one of each concept later.
  const std::string text = "alpha alpha alpha " + filler(3) + "alpha beta " + filler(3);
  const std::u32string chars = code_points(text);
  const ExcerptSpan cut = span(chars, "alpha beta", 20, 6);
  const size_t pair = text.find("alpha beta");  // ASCII: bytes are characters
  EXPECT_TRUE(cut.matched);
  EXPECT_EQ(cut.start, pair - 6);
  EXPECT_EQ(cut.end, pair + 14);
}

TEST(ExcerptSpan, HitsOnWeakLinesMatchButDoNotAttract) {
  const std::string text = filler(4) + "\nbudget\n" + filler(4) + "the budget for next year was approved. " + filler(4);
  const std::u32string chars = code_points(text);
  const ExcerptSpan cut = span(chars, "budget", 40, 13);
  EXPECT_TRUE(cut.matched);
  // Both windows hold one hit; the first anchor is the weak line's and its
  // window counts nothing, so the prose match wins.
  EXPECT_EQ(cut.start, text.find("the budget for") + 4 - 13);

  const std::string only_weak = filler(4) + "\nbudget\n" + filler(4);
  EXPECT_TRUE(span(code_points(only_weak), "budget", 40, 13).matched);
}

TEST(ExcerptSpan, FoldsFullWidthAndCase) {
  const std::u32string chars = code_points(filler(3) + "ＡＢＣ Corp signed " + filler(3));
  EXPECT_TRUE(span(chars, "abc", 30, 10).matched);
  EXPECT_TRUE(span(code_points(filler(3) + "ÉCOLE " + filler(3)), "école", 30, 10).matched);
}

// A Greek word ending in sigma is written with ς or σ; a query in either case
// must find the place of the other.
TEST(ExcerptSpan, FindsAGreekWordWhicheverSigmaEndsIt) {
  const struct {
    std::string word_in_text;
    std::string query;
  } cases[] = {
      {"ΟΔΟΣ", "οδος"},
      {"ΟΔΟΣ", "ΟΔΟΣ"},
      {"οδος", "ΟΔΟΣ"},
      {"Οδος", "οδοσ"},
  };
  for (const auto& c : cases) {
    const std::u32string chars = code_points(filler(6) + c.word_in_text + " ΠΑΝΕΠΙΣΤΗΜΙΟΥ 12 " + filler(6));
    const ExcerptSpan cut = span(chars, c.query, 30, 10);
    EXPECT_TRUE(cut.matched) << c.word_in_text << " / " << c.query;
    EXPECT_EQ(cut.start, filler(6).size() - 10) << c.word_in_text << " / " << c.query;
  }
}

TEST(FindAll, WholeWordsAndCjkBoundaries) {
  EXPECT_EQ(find_all(U"q3 q3x xq3 q3", U"q3", true), (std::vector<size_t>{0, 11}));
  EXPECT_EQ(find_all(U"会議q3の", U"q3", true), (std::vector<size_t>{2}));
  EXPECT_EQ(find_all(U"aaaa", U"aa", false), (std::vector<size_t>{0, 1, 2}));
  EXPECT_TRUE(find_all(U"ab", U"abc", false).empty());
  EXPECT_EQ(find_all(std::u32string(200, U'a'), U"a", false).size(), kMaxPositions);
}

TEST(Positions, TwoCharacterFormsMaySpanUpToTwoCharacters) {
  const terms::Concept cancel{.label = "取消", .grams = {"取消"}, .word = {}, .short_word = false, .cjk = true};
  EXPECT_EQ(positions(U"予約を取り消した", cancel), (std::vector<size_t>{3}));
  EXPECT_EQ(positions(U"取xyz消", cancel), (std::vector<size_t>{}));
  // Once the two characters stand side by side, only those places count.
  EXPECT_EQ(positions(U"取り消し、取消", cancel), (std::vector<size_t>{5}));
  const terms::Concept q3{.label = "Q3", .grams = {"q3"}, .word = {}, .short_word = true, .cjk = false};
  EXPECT_TRUE(positions(U"q-3 xq3", q3).empty());
}

TEST(Passage, QuotesExactBytesWithARevisionOfTheWholeText) {
  const std::string text = "  前置き  " + filler(8) + "the budget was approved by Dana " + filler(8);
  const auto found = passage(42, text, "budget");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->event_id, 42);
  EXPECT_EQ(text.substr(found->start_byte, found->end_byte - found->start_byte), found->text);
  EXPECT_NE(found->text.find("budget"), std::string::npos);
  EXPECT_EQ(found->revision.size(), 35u);
  EXPECT_TRUE(found->revision.starts_with("r1:"));

  std::string changed = text;
  changed.back() = '!';  // outside the passage
  const auto again = passage(42, changed, "budget");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, found->text);
  EXPECT_NE(again->revision, found->revision);
  EXPECT_EQ(passage(42, text, "budget")->revision, found->revision);

  EXPECT_FALSE(passage(1, text, "nowhere"));
  EXPECT_FALSE(passage(1, "", "budget"));
}

TEST(RevisionTag, HexOfTheFirstSixteenBytes) {
  EXPECT_EQ(revision_tag(std::string(32, '\xab')), "r1:" + repeat("ab", 16));
  EXPECT_EQ(revision_tag("\x01\x02"), "r1:0102");
}

}  // namespace
}  // namespace ombrix_memory::search::excerpt
