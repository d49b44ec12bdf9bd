#include "ombrix_core/capture/dedup.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_core::capture::dedup {
namespace {

TEST(Similarity, IsTheDiceCoefficientOfCharacterPairsAfterNormalising) {
  struct Case {
    std::string_view name;
    std::string_view a;
    std::string_view b;
    double expected;
  };
  const Case cases[] = {
      {"case and spacing only", "  Hello\u00A0\tWORLD \n", "hello world", 1.0},
      {"two empty texts", "", " \t", 1.0},
      {"two different single characters", "a", "b", 0.0},
      {"one text without pairs", "a", "ab", 0.0},
      {"full lower-case mapping", "STRASSE \u0130", "strasse i\u0307", 1.0},
      // night: ni ig gh ht; nacht: na ac ch ht; one pair shared of eight.
      {"one shared pair", "night", "nacht", 0.25},
      // aaaa: aa x3; aa: aa x1; min(3, 1) = 1 over 4 pairs.
      {"repeated pairs count by the smaller multiplicity", "aaaa", "aa", 0.5},
      {"non-Latin text", "会議の議事録", "会議の議事", 2.0 * 4 / 9},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(similarity(c.a, c.b), c.expected) << c.name;
    EXPECT_DOUBLE_EQ(similarity(c.b, c.a), c.expected) << c.name << " (reversed)";
  }
}

}  // namespace
}  // namespace ombrix_core::capture::dedup
