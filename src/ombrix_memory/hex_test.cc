#include "ombrix_memory/hex.h"

#include <gtest/gtest.h>

#include <array>

namespace ombrix_memory {
namespace {

TEST(LowerHex, WritesTwoLowerCaseDigitsPerByteHighHalfFirst) {
  const std::array<unsigned char, 6> bytes = {0x00, 0x09, 0x0a, 0x7f, 0xa0, 0xff};
  EXPECT_EQ(lower_hex(bytes), "00090a7fa0ff");
  EXPECT_EQ(lower_hex({}), "");
}

TEST(HexDigit, TakesOnlyTheLowFourBits) {
  EXPECT_EQ(hex_digit(0), '0');
  EXPECT_EQ(hex_digit(10), 'a');
  EXPECT_EQ(hex_digit(0x1F), 'f');
}

}  // namespace
}  // namespace ombrix_memory
