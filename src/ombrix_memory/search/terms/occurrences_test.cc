#include "ombrix_memory/search/terms/occurrences.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/search/terms/normalize.h"

namespace ombrix_memory::search::terms {
namespace {

TEST(TermsOccurrences, CountsNonOverlappingMatchesWithOptionalBoundaries) {
  const struct {
    std::string haystack;
    std::string needle;
    bool boundaries;
    double expected;
  } cases[] = {
      {"aaaa", "aa", false, 2},  // non-overlapping
      {"banana", "ana", false, 1},
      {"a", "ab", false, 0},  // haystack shorter than needle
      {"abc", "", false, 0},
      {"maintain ai", "ai", false, 3},
      {"maintain ai", "ai", true, 1},  // not inside "maintain"
      {normalize("AI-driven"), "ai", true, 1},
      {"aiの", "ai", true, 1},        // kana does not block
      {"東京ai会議", "ai", true, 1},  // nor does Han
      {"ai2", "ai", true, 0},         // a digit is a word character
      {"éai", "ai", true, 0},
      {"ai ai ai", "ai", true, 3},
      {"会議と会議室", "会議", false, 2},
      {"会議と会議室", "会議", true, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(occurrences(c.haystack, c.needle, c.boundaries), c.expected)
        << c.haystack << " / " << c.needle << " / " << c.boundaries;
  }
}

}  // namespace
}  // namespace ombrix_memory::search::terms
