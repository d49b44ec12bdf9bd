#include "ombrix_memory/db_key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix_memory {
namespace {

const std::string kLower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
const std::string kUpper = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";

TEST(DbKeyFromHex, AcceptsExactlySixtyFourHexDigitsWithSurroundingWhiteSpace) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {kLower, true},
      {kUpper, true},
      {"  " + kLower + "  ", true},
      {kLower + "\n", true},
      {"\t" + kUpper + "\r\n", true},
      {"\u3000" + kLower + "\u00a0", true},  // Unicode white space, not only ASCII
      {kLower.substr(1), false},             // 63 digits
      {kLower + "0", false},                 // 65 digits
      {kLower.substr(0, 63) + "g", false},
      {kLower.substr(0, 31) + " " + kLower.substr(32), false},  // space inside
      {"", false},
      {"0x" + kLower.substr(2), false},
      {kLower.substr(0, 62) + "\u00e9", false},  // 64 bytes, not all hex
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DbKey::from_hex(c.text).has_value(), c.valid) << "[" << c.text << "]";
  }
}

TEST(DbKeyFromHex, CaseDoesNotChangeTheKeyAndToHexIsLowerCase) {
  auto from_upper = DbKey::from_hex(kUpper);
  auto from_lower = DbKey::from_hex(kLower);
  ASSERT_TRUE(from_upper && from_lower);
  EXPECT_EQ(from_upper->to_hex(), kLower);
  EXPECT_EQ(from_lower->to_hex(), kLower);
}

TEST(DbKeySqlArgument, IsTheDoubleQuotedRawKeyBlobLiteral) {
  WipingBuffer buffer(96);
  DbKey::from_hex(kUpper)->append_sqlcipher_key_argument(buffer);
  EXPECT_EQ(buffer.view(), "\"x'" + kLower + "'\"");
  EXPECT_EQ(buffer.view().size(), 69u);
}

TEST(WipingBuffer, KeepsEverythingAppendedWhenItMustGrow) {
  WipingBuffer buffer(4);
  buffer.append("PRAGMA ");
  buffer.append("key");
  EXPECT_EQ(buffer.view(), "PRAGMA key");
  EXPECT_GE(buffer.capacity(), buffer.view().size());
}

}  // namespace
}  // namespace ombrix_memory
