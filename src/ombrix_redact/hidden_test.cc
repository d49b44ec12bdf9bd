#include "ombrix_redact/hidden.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_redact/testing/expect_redacted.h"

namespace ombrix_redact::hidden {
namespace {

using testing::expect_redacted;

TEST(IsHidden, FollowsTheRangeBoundaries) {
  const std::vector<std::pair<char32_t, bool>> cases = {
      {0x00, true},      {0x08, true},    {0x09, false},   {0x0A, false},   {0x0B, true},    {0x0C, true},
      {0x0D, false},     {0x0E, true},    {0x1F, true},    {0x20, false},   {0x7E, false},   {0x7F, true},
      {0x9F, true},      {0xA0, false},   {0xAD, true},    {0x061C, true},  {0x180E, true},  {0x200A, false},
      {0x200B, true},    {0x200F, true},  {0x2010, false}, {0x202A, true},  {0x202E, true},  {0x202F, false},
      {0x205F, false},   {0x2060, true},  {0x206F, true},  {0xFDCF, false}, {0xFDD0, true},  {0xFDEF, true},
      {0xFDF0, false},   {0xFEFF, true},  {0xFFF8, false}, {0xFFF9, true},  {0xFFFB, true},  {0xFFFC, false},
      {0xFFFE, true},    {0xFFFF, true},  {0x1FFFE, true}, {0x10FFFF, true}, {0x1D172, false}, {0x1D173, true},
      {0x1D17A, true},   {0x1D17B, false}, {0xE0000, false}, {0xE0001, true}, {0xE001F, false}, {0xE0020, true},
      {0xE007F, true},   {0xE0080, false}, {U'a', false},  {U'あ', false},
  };
  for (const auto& [code_point, expected] : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(code_point));
    EXPECT_EQ(is_hidden(code_point), expected);
  }
}

TEST(StripHidden, RemovesHiddenCodePointsAndCountsThem) {
  struct Case {
    std::string input;
    std::string expected;
    uint32_t removed;
  };
  const std::vector<Case> cases = {
      {"plain text", "plain text", 0},
      {"tab\tline\nreturn\r", "tab\tline\nreturn\r", 0},
      {"日本語のテキスト", "日本語のテキスト", 0},
      {"a\u200Bb", "ab", 1},
      {"\u202Eevil\u202C", "evil", 2},
      {"soft\u00ADhyphen", "softhyphen", 1},
      {"a\x01" "b\x7F" "c\u0085d", "abcd", 3},
      {"\uFEFFhello", "hello", 1},
      {"x\U0001FFFF\U0010FFFEy", "xy", 2},
      {"tag\U000E0001\U000E0041\U000E007F", "tag", 3},
      {"\u200B\u200C\u200D", "", 3},
      {"invalid \xFF\xC3 bytes\u2060", "invalid \xFF\xC3 bytes", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Stripped stripped = strip_hidden(c.input);
    expect_redacted(stripped.text, c.input, c.expected);
    EXPECT_EQ(stripped.removed, c.removed);
  }
}

}  // namespace
}  // namespace ombrix_redact::hidden
