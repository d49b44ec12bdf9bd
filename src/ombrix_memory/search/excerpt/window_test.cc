#include "ombrix_memory/search/excerpt/window.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/search/excerpt/test_text.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::excerpt {
namespace {

using ombrix_redact::unicode::code_points;
using test_text::filler;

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

}  // namespace
}  // namespace ombrix_memory::search::excerpt
