#include "ombrix_redact/unicode.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <string>
#include <vector>

namespace ombrix_redact::unicode {
namespace {

struct DecodeCase {
  std::string name;
  std::string text;
  size_t pos;
  char32_t code_point;
  size_t length;
};

void expect_decoded(const Decoded& decoded, const DecodeCase& c) {
  EXPECT_EQ(static_cast<uint32_t>(decoded.code_point), static_cast<uint32_t>(c.code_point));
  EXPECT_EQ(decoded.length, c.length);
}

TEST(DecodeAt, DecodesValidUtf8AndTakesOneByteOfInvalid) {
  const std::vector<DecodeCase> cases = {
      {"ASCII", "a", 0, U'a', 1},
      {"two bytes", "é", 0, 0xE9, 2},
      {"three bytes", "あ", 0, 0x3042, 3},
      {"four bytes", "😀", 0, 0x1F600, 4},
      {"byte above F4", "\xFF", 0, kInvalidByte, 1},
      {"stray continuation byte", "\x80" "a", 0, kInvalidByte, 1},
      {"truncated sequence", "\xE3\x81", 0, kInvalidByte, 1},
      {"overlong encoding", "\xC0\x80", 0, kInvalidByte, 1},
      {"encoded surrogate", "\xED\xA0\x80", 0, kInvalidByte, 1},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0, kInvalidByte, 1},
      {"noncharacter is valid", "\xEF\xBF\xBE", 0, 0xFFFE, 3},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decoded(decode_at(c.text, c.pos), c);
  }
}

// decode_at decodes the common sequences itself; every sequence of up to
// three bytes, and every four-byte lead with its edge continuations, must
// come out as utf8proc's validating decoder says, whole or cut short.
TEST(DecodeAt, AgreesWithUtf8procOnEverySequence) {
  const auto expected = [](std::string_view text) -> Decoded {
    utf8proc_int32_t code_point = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                                     static_cast<utf8proc_ssize_t>(text.size()), &code_point);
    if (static_cast<unsigned char>(text[0]) < 0x80) return {static_cast<char32_t>(text[0]), 1};
    if (length <= 0) return {kInvalidByte, 1};
    return {static_cast<char32_t>(code_point), static_cast<size_t>(length)};
  };
  const auto check = [&](const std::string& text) {
    const Decoded got = decode_at(text, 0);
    const Decoded want = expected(text);
    ASSERT_TRUE(got.code_point == want.code_point && got.length == want.length)
        << "bytes " << std::hex << static_cast<int>(static_cast<unsigned char>(text[0])) << " length " << text.size();
  };
  for (int a = 0; a < 0x100; ++a) {
    check(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 0x100; ++b) {
      check({static_cast<char>(a), static_cast<char>(b)});
      // A third byte counts only after a lead of a longer sequence.
      for (int c = 0; a >= 0xE0 && c < 0x100; ++c) {
        check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
      }
    }
  }
  for (int a = 0xF0; a < 0x100; ++a) {
    for (const int b : {0x7F, 0x80, 0x8F, 0x90, 0xBF, 0xC0}) {
      for (const int c : {0x7F, 0x80, 0xBF, 0xC0}) {
        for (const int d : {0x7F, 0x80, 0xBF, 0xC0}) {
          check({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)});
        }
      }
    }
  }
}

TEST(DecodeBefore, AgreesWithForwardDecoding) {
  const std::vector<DecodeCase> cases = {
      {"ASCII", "ab", 2, U'b', 1},
      {"two bytes", "aé", 3, 0xE9, 2},
      {"four bytes", "😀", 4, 0x1F600, 4},
      {"continuation byte after a complete character", "\xE3\x81\x81\x81", 4, kInvalidByte, 1},
      {"lone continuation byte", "a\x80", 2, kInvalidByte, 1},
      {"valid character after an invalid byte", "\xE3\xC3\xA9", 3, 0xE9, 2},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_decoded(decode_before(c.text, c.pos), c);
  }
}

TEST(UnicodeProperties, ClassifyLettersDigitsAndWhiteSpace) {
  // Marks belong to the letters they follow: vowel signs (alphabetic), the
  // virama and tone marks (not alphabetic) and an accent written apart.
  for (const char32_t c : {U'a', U'Z', U'5', U'é', U'あ', U'ー', U'٣', U'Ⅻ', U'½', U'\u093F', U'\u0E31', U'\u094D',
                           U'\u0E48', U'\u0301'}) {
    EXPECT_TRUE(is_alphanumeric(c)) << static_cast<uint32_t>(c);
  }
  for (const char32_t c : {U'-', U' ', U'。', U'\u200B', U'\u00AD', kInvalidByte}) {
    EXPECT_FALSE(is_alphanumeric(c)) << static_cast<uint32_t>(c);
  }
  for (const char32_t c : {U' ', U'\t', U'\r', U'\u0085', U'\u00A0', U'\u2028', U'\u3000'}) {
    EXPECT_TRUE(is_white_space(c)) << static_cast<uint32_t>(c);
  }
  for (const char32_t c : {U'\u200B', U'\u001C', U'a', U'\u180E', kInvalidByte}) {
    EXPECT_FALSE(is_white_space(c)) << static_cast<uint32_t>(c);
  }
}

TEST(LowerFull, UsesTheFullMapping) {
  struct Case {
    char32_t upper;
    std::vector<char32_t> lower;
  };
  const std::vector<Case> cases = {
      {U'A', {U'a'}},
      {U'Ω', {U'ω'}},
      {U'Ñ', {U'ñ'}},
      {U'ß', {U'ß'}},
      {U'\u0130', {U'i', U'\u0307'}},
      {kInvalidByte, {kInvalidByte}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.upper));
    const LowerCase lower = lower_full(c.upper);
    EXPECT_EQ(std::vector<char32_t>(lower.code_points.begin(), lower.code_points.begin() + lower.size), c.lower);
  }
}

TEST(TrimWhiteSpace, DropsUnicodeWhiteSpaceAtBothEndsOnly) {
  struct Case {
    std::string name;
    std::string text;
    std::string trimmed;
  };
  const std::vector<Case> cases = {
      {"ASCII spaces, tabs and line ends", " \t\r\nAnn Lee\n\t ", "Ann Lee"},
      {"Unicode spaces", "\u00a0\u2003\u3000Ann\u2028\u0085", "Ann"},
      {"space inside is kept", "  a \u3000 b  ", "a \u3000 b"},
      {"invalid bytes are kept", " \xff a \xe3\x81 ", "\xff a \xe3\x81"},
      {"an invalid byte stops the trim", "\x80 ", "\x80"},
      {"hidden characters are not white space", "\u200b a \ufeff", "\u200b a \ufeff"},
      {"all space", " \u00a0\u3000\t", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trim_white_space(c.text), c.trimmed);
  }
}

TEST(TrimIf, DropsWhatThePredicateNamesAndKeepsInvalidBytes) {
  const auto not_alphanumeric = [](char32_t c) { return !is_alphanumeric(c); };
  EXPECT_EQ(trim_if("(\u00c9t\u00e9 2024)!", not_alphanumeric), "\u00c9t\u00e9 2024");
  EXPECT_EQ(trim_if("--", not_alphanumeric), "");
  EXPECT_EQ(trim_if("\xff-a-\xff", [](char32_t c) { return c == U'-'; }), "\xff-a-\xff");
}

TEST(IsValidUtf8, HoldsOnlyWhenNoByteIsInvalid) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("plain \xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(is_valid_utf8("stray \x80 continuation"));
  EXPECT_FALSE(is_valid_utf8("truncated \xE2\x82"));
  EXPECT_FALSE(is_valid_utf8("surrogate \xED\xA0\x80"));
}

TEST(SplitWhiteSpace, TakesTheRunsBetweenAnyUnicodeWhiteSpace) {
  using Words = std::vector<std::string_view>;
  EXPECT_EQ(split_white_space("  send the\n\treport\u3000today "), (Words{"send", "the", "report", "today"}));
  EXPECT_EQ(split_white_space("a\u00a0\xff b"), (Words{"a", "\xff", "b"}));
  EXPECT_EQ(split_white_space(" \u2028 "), Words{});
  EXPECT_EQ(split_white_space(""), Words{});
}

TEST(CollapseWhiteSpace, JoinsTheWordsWithSingleSpaces) {
  EXPECT_EQ(collapse_white_space("  send the\n\treport\u3000 today "), "send the report today");
  EXPECT_EQ(collapse_white_space("\u00a0 \t"), "");
}

TEST(FirstCharacters, CutsAfterWholeCharactersCountingInvalidBytesAsOne) {
  EXPECT_EQ(first_characters("été 日本", 4), "été ");
  EXPECT_EQ(first_characters("日本語", 2), "日本");
  EXPECT_EQ(first_characters("aÿã" "b", 3), "aÿã");
  EXPECT_EQ(first_characters("short", 800), "short");
  EXPECT_EQ(first_characters("abc", 0), "");
}

TEST(Lower, LowersEveryCharacterWithoutContextAndKeepsInvalidBytes) {
  EXPECT_EQ(lower("\u00c9LISE@Example.COM"), "\u00e9lise@example.com");
  EXPECT_EQ(lower("\u0130stanbul"), "i\u0307stanbul");
  EXPECT_EQ(lower("\u039f\u0394\u039f\u03a3"), "\u03bf\u03b4\u03bf\u03c3") << "no final-sigma rule";
  EXPECT_EQ(lower("A\xff\xe3\x81" "B"), "a\xff\xe3\x81" "b");
  EXPECT_EQ(lower(""), "");
}

TEST(FoldFullwidth, MapsFullWidthAsciiVariantsOnly) {
  EXPECT_EQ(fold_fullwidth(U'！'), U'!');
  EXPECT_EQ(fold_fullwidth(U'Ａ'), U'A');
  EXPECT_EQ(fold_fullwidth(U'～'), U'~');
  EXPECT_EQ(fold_fullwidth(U'｟'), U'｟');
  EXPECT_EQ(fold_fullwidth(U'\u3000'), U'\u3000');
  EXPECT_EQ(fold_fullwidth(U'a'), U'a');
}

}  // namespace
}  // namespace ombrix_redact::unicode
