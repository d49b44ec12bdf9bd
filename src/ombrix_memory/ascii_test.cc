#include "ombrix_memory/ascii.h"

#include <gtest/gtest.h>

namespace ombrix_memory {
namespace {

TEST(AsciiLower, LowersAsciiLettersOnlyAndKeepsEveryOtherByte) {
  EXPECT_EQ(ascii_lower("Chrome.EXE @[Z]`"), "chrome.exe @[z]`");
  EXPECT_EQ(ascii_lower("\u00c9LISE \u0391"), "\u00c9lise \u0391");
  EXPECT_EQ(ascii_lower("A\xff\xc3" "B"), "a\xff\xc3" "b");
  EXPECT_EQ(ascii_lower(""), "");
}

}  // namespace
}  // namespace ombrix_memory
