#include "ombrix_memory/search/terms/dates.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::search::terms {
namespace {

TEST(TermsStripJapaneseDates, ReplacesDateWordsAndCountedSpans) {
  const struct {
    std::string input;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"会議", "会議"},
      {"昨日の会議", " の会議"},
      {"一昨日の会議", " の会議"},  // not "一" + "昨日"
      {"先々週と先週", " と "},
      {"今日きょう本日", "   "},
      {"この前さっき最近", "   "},
      {"3日前の会議", " の会議"},
      {"三日前に送った資料", " に送った資料"},
      {"十二週間前", " "},
      {"2か月前と2ヶ月前", " と "},
      {"過去7日間", " "},
      {"過去7日の予定", " の予定"},
      {"過去三日間", " "},
      {"7日の予定", "7日の予定"},  // a date, not a span back from now
      {"7日間", "7日間"},
      {"過去の記録", "過去の記録"},  // no numerals
      {"過去7回", "過去7回"},        // no suffix
      {"2024年3月", "2024年3月"},
      {"meeting 3日前", "meeting  "},
      {"百日前", "百日前"},  // 百 is not a numeral here
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strip_japanese_dates(c.input), c.expected) << c.input;
  }
}

// A pasted megabyte of digits is one run without a date in it: it stays as it
// is, and is read once rather than once per digit (which took minutes).
TEST(TermsStripJapaneseDates, AMegabyteRunOfNumeralsIsReadOnce) {
  const std::string digits(1 << 20, '7');
  EXPECT_EQ(strip_japanese_dates(digits + "回"), digits + "回");
  EXPECT_EQ(strip_japanese_dates("過去" + digits + "日前"), " ");
}

}  // namespace
}  // namespace ombrix_memory::search::terms
