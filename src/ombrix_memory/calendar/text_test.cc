#include "ombrix_memory/calendar/text.h"

#include <gtest/gtest.h>

namespace ombrix_memory::calendar {
namespace {

TEST(CalendarTextTest, TrimsUnicodeWhiteSpaceAtBothEnds) {
  EXPECT_EQ(trim(" \t\u00a0Ann Lee\u3000\n"), "Ann Lee");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("\xff "), "\xff");
}

TEST(CalendarTextTest, LowerCasesFullyOrAsciiOnly) {
  EXPECT_EQ(lower("\u00c9LISE@Example.COM"), "\u00e9lise@example.com");
  EXPECT_EQ(lower("A\xff"), "a\xff");
  EXPECT_EQ(ascii_lower("\u00c9LISE"), "\u00c9lise");
}

}  // namespace
}  // namespace ombrix_memory::calendar
