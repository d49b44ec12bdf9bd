#include "ombrix_core/capture/visual_recall/ax_coverage.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ombrix_core::capture::visual_recall {
namespace {

TEST(AxCoversOcr, CountsTheOcrWordsOfFourCharactersFoundInTheAccessibilityText) {
  struct Case {
    std::string_view name;
    std::string_view accessibility;
    std::string_view ocr;
    bool covered;
  };
  const Case cases[] = {
      {"only short words, nothing to compare", "", "a to in on 42", true},
      {"a long word and a blank accessibility text", " \n\t", "Invoice", false},
      {"two of three tokens, case aside", "INVOICE total 12", "Invoice 2024 total", true},
      {"exactly half", "alpha beta", "alpha gamma", true},
      {"one fewer than half", "alpha", "alpha gamma delta", false},
      {"repeated words count once", "error", "error error error warning", true},
      {"a token inside a longer word", "see the report", "port", true},
      {"accented letters and digits belong to words", "café2024 menu", "CAFÉ2024!", true},
      {"CJK characters are word characters", "請求書の合計", "請求書の合計です", false},
      {"four characters counted, not bytes", "", "日本語", true},
      {"punctuation splits words", "hello", "hello-world", true},
  };
  for (const Case& c : cases) EXPECT_EQ(ax_covers_ocr(c.accessibility, c.ocr), c.covered) << c.name;
}

}  // namespace
}  // namespace ombrix_core::capture::visual_recall
