#include "ombrix_redact/identifiers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ombrix_redact/testing/expect_redacted.h"

namespace ombrix_redact::identifiers {
namespace {

using testing::expect_redacted;
using testing::repeat;

using Case = testing::RedactionCase;

void expect_cases(const std::vector<Case>& cases) { testing::expect_cases(mask_high_risk_identifiers, cases); }

TEST(MaskHighRiskIdentifiers, SocialSecurityNumbers) {
  expect_cases({
      {"hyphens", "id 123-45-6789", "id [redacted]"},
      {"spaces", "123 45 6789", "[redacted]"},
      {"dots", "123.45.6789.", "[redacted]."},
      {"area 000", "000-12-3456", "000-12-3456"},
      {"area 666", "666-12-3456", "666-12-3456"},
      {"area 9xx", "900-12-3456", "900-12-3456"},
      {"group 00", "123-00-4567", "123-00-4567"},
      {"serial 0000", "123-45-0000", "123-45-0000"},
      {"mixed separators", "123-45.6789", "123-45.6789"},
      {"another digit after", "123-45-67890", "123-45-67890"},
      {"another hyphen after", "123-45-6789-", "123-45-6789-"},
      {"another group after", "123 45 6789 1", "123 45 6789 1"},
      {"a group before, spaces", "1 123 45 6789", "1 123 45 6789"},
      {"a group before, hyphens", "1-123-45-6789", "1-[redacted]"},
      {"not at a word start", "a123-45-6789", "a123-45-6789"},
  });
}

TEST(MaskHighRiskIdentifiers, PaymentCardNumbers) {
  expect_cases({
      {"plain", "card 4111111111111111 ok", "card [redacted] ok"},
      {"spaces", "4111 1111 1111 1111", "[redacted]"},
      {"hyphens", "4111-1111-1111-1111", "[redacted]"},
      {"dots", "4111.1111.1111.1111", "[redacted]"},
      {"13 digits", "4222222222222", "[redacted]"},
      {"19 digits", "4111111111111111110", "[redacted]"},
      {"20 digits, Luhn valid", "41111111111111111115", "41111111111111111115"},
      {"Luhn failure", "4111111111111112", "4111111111111112"},
      {"mixed separators", "4111-1111 1111-1111", "4111-1111 1111-1111"},
      {"group of seven before a separator", "4111111 111 111111", "4111111 111 111111"},
      {"group of seven after a separator", "4111 1111111 11111", "4111 1111111 11111"},
      {"long last group after a separator", "4111 111111111111", "4111 111111111111"},
      {"followed by a letter", "4111111111111111x", "4111111111111111x"},
      {"separator without a digit ends the number", "4111 1111 1111 1111 - end", "[redacted] - end"},
      {"not at a word start", "x4111111111111111", "x4111111111111111"},
  });
}

TEST(MaskHighRiskIdentifiers, LabelledValues) {
  expect_cases({
      {"passport number", "passport number: AB123456", "passport number: [redacted]"},
      {"labels ignore ASCII case", "Passport Number: AB123456", "Passport Number: [redacted]"},
      {"value without a digit", "passport: ABCDEFGH", "passport: ABCDEFGH"},
      {"value of 20 bytes", "passport: AB123456789012345678", "passport: [redacted]"},
      {"value of 21 bytes", "passport: AB1234567890123456789", "passport: AB1234567890123456789"},
      {"My Number with hyphens", "マイナンバー：1234-5678-9012", "マイナンバー：[redacted]"},
      {"My Number with spaces", "マイナンバーは1234 5678 9012です", "マイナンバーは[redacted]です"},
      {"Japanese label after a letter", "X旅券番号:TK1234567", "X旅券番号:[redacted]"},
      {"Japanese label inside a sentence", "IDの個人番号は123456789012", "IDの個人番号は[redacted]"},
      {"ASCII label inside a word", "mypassport: AB123456", "mypassport: AB123456"},
      {"only the first label is tried", "passport number is AB123456", "passport number is AB123456"},
  });
}

TEST(MaskHighRiskIdentifiers, FullWidthDigitsAndSpaces) {
  expect_cases({
      {"full-width My Number", "マイナンバー：１２３４-５６７８-９０１２", "マイナンバー：[redacted]"},
      {"full-width SSN", "１２３-４５-６７８９", "[redacted]"},
      {"ideographic spaces survive around a mask", "カード\u3000４１１１１１１１１１１１１１１１\u3000です",
       "カード\u3000[redacted]\u3000です"},
      {"ideographic space inside a label", "my\u3000number: 1234-5678-9012", "my\u3000number: [redacted]"},
      {"nothing to mask", "電話\u3000０３-１２３４", "電話\u3000０３-１２３４"},
  });
}

TEST(MaskHighRiskIdentifiers, LeavesOrdinaryNumbersAlone) {
  expect_cases({
      {"no digits", "passport office hours", "passport office hours"},
      {"dates and versions", "v2.14.3 released 2024-05-17", "v2.14.3 released 2024-05-17"},
      {"phone and order id", "call 555-0142 about order #A-10293", "call 555-0142 about order #A-10293"},
      {"invalid UTF-8", "\xFF" "123-45-6789\xC3", "\xFF[redacted]\xC3"},
  });
}

TEST(MaskHighRiskIdentifiers, StaysLinearOnLongAdversarialInput) {
  constexpr size_t kTimes = 1 << 17;
  expect_cases({
      {"labels with short values", repeat("ssn 1234 ", kTimes), repeat("ssn 1234 ", kTimes)},
      {"single digits between spaces", repeat("1 ", kTimes * 4), repeat("1 ", kTimes * 4)},
      {"almost social security numbers", repeat("123-45-678 ", kTimes), repeat("123-45-678 ", kTimes)},
      {"card numbers", repeat("4111 1111 1111 1111, ", kTimes), repeat("[redacted], ", kTimes)},
  });
}

struct LabelCase {
  std::string name;
  std::string text;
  bool allow_ascii_labels;
  std::optional<ByteRange> expected;
};

TEST(MatchLabelledId, FindsTheValueAfterALabel) {
  const std::vector<LabelCase> cases = {
      {"ASCII label allowed", "ssn 123-45-6789", true, ByteRange{4, 15}},
      {"ASCII label not allowed", "ssn 123-45-6789", false, std::nullopt},
      {"Japanese label always", "マイナンバー1234-5678-9012", false, ByteRange{18, 32}},
      {"four separators", "ssn::::123456", true, ByteRange{7, 13}},
      {"five separators", "ssn:::::123456", true, std::nullopt},
      {"My Number that goes on is a plain value", "マイナンバー 1234-5678-9012-3456", false, ByteRange{19, 38}},
      {"My Number with spaces that goes on", "マイナンバー 1234 5678 9012 3456", false, std::nullopt},
      {"label without a value", "passport number", true, std::nullopt},
      {"no label", "number 123456", true, std::nullopt},
  };
  for (const LabelCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(match_labelled_id(c.text, c.allow_ascii_labels), c.expected);
  }
}

}  // namespace
}  // namespace ombrix_redact::identifiers
