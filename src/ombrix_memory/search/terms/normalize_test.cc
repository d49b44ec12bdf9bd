#include "ombrix_memory/search/terms/normalize.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(TermsNfkc, ComposesAndFoldsCompatibilityForms) {
  const Case cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"ＡＢＣ１２３", "ABC123"},          // full-width Latin and digits
      {"ｶﾀｶﾅ", "カタカナ"},                // half-width katakana
      {"ｶﾞ", "ガ"},                        // half-width voiced mark recomposes
      {"e\xCC\x81", "\xC3\xA9"},           // e + combining acute -> é
      {"ﬁle", "file"},                     // ligature
      {"①②", "12"},                        // circled digits
      {"\xE1\x84\x80\xE1\x85\xA1", "가"},  // conjoining jamo compose
      {"가\xE1\x86\xA8", "각"},            // syllable + trailing jamo
      {"㍻", "平成"},                      // square era name
      {"Straße", "Straße"},                // NFKC keeps ß and case
      {"a\xFF"
       "ｂ\x80",
       "a\xFF"
       "b\x80"},  // invalid bytes pass through
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nfkc(c.input), c.expected) << c.input;
  }
}

// The quick check may only skip text that the full algorithm leaves alone:
// every character, alone and after a starter it could compose with, must
// come out as the full normalisation says.
TEST(TermsNfkc, QuickCheckAgreesWithFullNormalisation) {
  for (const std::string prefix : {"", "a", "가"}) {
    for (char32_t c = 1; c < 0x32000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) {
        continue;
      }
      std::string text = prefix;
      ombrix_redact::unicode::append_utf8(text, c);
      utf8proc_uint8_t* full = utf8proc_NFKC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
      ASSERT_NE(full, nullptr);
      const std::string expected(reinterpret_cast<const char*>(full));
      std::free(full);
      ASSERT_EQ(nfkc(text), expected) << "U+" << std::hex << static_cast<uint32_t>(c) << " after '" << prefix << "'";
    }
  }
}

TEST(TermsNormalize, LowerCasesEveryCharacterAfterNfkc) {
  const Case cases[] = {
      {"Hello WORLD", "hello world"},
      {"ＡＩ-Driven", "ai-driven"},      // full-width then lower
      {"ΣΟΦΟΣ", "σοφοσ"},                // no final-sigma rule
      {"σοφος Σοφός", "σοφοσ σοφόσ"},    // and a final sigma as typed folds to σ
      {"İstanbul", "i\xCC\x87stanbul"},  // full mapping: two code points
      {"ДОКУМЕНТ", "документ"},
      {"Café 東京 ミーティング", "café 東京 ミーティング"},
      {"Ⅻ", "xii"},              // roman numeral: compatibility then lower
      {"\xC3\x28", "\xC3\x28"},  // invalid byte kept
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize(c.input), c.expected) << c.input;
  }
}

// normalize lower-cases text the quick check passes in the same pass that
// checks it; the answer must be the defined one, NFKC first and then every
// character lower-cased and ς folded to σ, for every character and for the
// neighbours that decide whether NFKC changes it.
TEST(TermsNormalize, AgreesWithLowerCasingTheNfkcForm) {
  const auto defined = [](std::string_view text) {
    std::string out = ombrix_redact::unicode::lower(nfkc(text));
    for (size_t at = out.find("\xCF\x82"); at != std::string::npos; at = out.find("\xCF\x82", at + 2)) {
      out[at + 1] = '\x83';
    }
    return out;
  };
  const std::pair<std::string, std::string> contexts[] = {
      {"", ""},           {"A", "Z"},      {"\xCE\xA3", "\xCC\x81"},
      {"가", "\xE1\x86\xA8"}, {"\xFF", "\xC3"}, {"e", "\xCC\x81"},
      {"か", "\xE3\x82\x99"},  // a kana and a combining voiced mark
      {"\xE1\x84\x80", "\xE1\x85\xA1"}};  // a leading and a vowel jamo
  for (const auto& [prefix, suffix] : contexts) {
    for (char32_t c = 1; c < 0x32000; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) {
        continue;
      }
      std::string text = prefix;
      ombrix_redact::unicode::append_utf8(text, c);
      text += suffix;
      ASSERT_EQ(normalize(text), defined(text))
          << "U+" << std::hex << static_cast<uint32_t>(c) << " in '" << prefix << "…" << suffix << "'";
    }
  }
  // ASCII is lowered eight bytes at a time: every byte at every place of a word.
  std::string ascii;
  for (int c = 0; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
  for (size_t shift = 0; shift < 8; ++shift) {
    const std::string text = std::string(shift, 'Q') + ascii + ascii + "\xC3\x89" + ascii;
    EXPECT_EQ(normalize(text), defined(text)) << shift;
  }
  for (const std::string text : {"", "ASCII Only, With CAPS 123 @[`{", "tab\tnew\nline", "\x80\xBF loose",
                                 "ΟΔΟΣ and ASCII", "σοφος\xFF", "ＡＰＩ call", "İİ", "mixed 東京 TEXT ς"}) {
    EXPECT_EQ(normalize(text), defined(text)) << text;
  }
}

TEST(TermsLowercase, AppliesFinalSigmaOnlyAtTheEndOfAWord) {
  const Case cases[] = {
      {"ΣΟΦΟΣ", "σοφος"},
      {"ΟΔΟΣ ΣΟΦΟΣ.", "οδος σοφος."},
      {"Σ", "σ"},      // alone: no letter before it
      {"ΑΣΑ", "ασα"},  // inside a word
      {"Meeting", "meeting"},
      {"ＡＩ", "ａｉ"},  // lowercasing alone does not fold widths
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lowercase(c.input), c.expected) << c.input;
  }
}

TEST(TermsCharCount, CountsCharactersAndInvalidBytes) {
  EXPECT_EQ(char_count(""), 0u);
  EXPECT_EQ(char_count("abc"), 3u);
  EXPECT_EQ(char_count("東京の"), 3u);
  EXPECT_EQ(char_count("𠮷野"), 2u);
  EXPECT_EQ(char_count("a\xFF\xFE"), 3u);
  EXPECT_EQ(char_count("plain ascii, then 東京 and ascii again"), 36u);
  EXPECT_EQ(char_count("\xE3\x81"), 2u);     // a cut sequence: two invalid bytes
  EXPECT_EQ(char_count("ab\xE3\x81" "cd"), 6u);  // and ASCII on either side
}

TEST(TermsHasLetter, FindsAnyAlphabeticCharacter) {
  EXPECT_TRUE(has_letter("q3"));
  EXPECT_TRUE(has_letter("東"));
  EXPECT_FALSE(has_letter("12"));
  EXPECT_FALSE(has_letter("٣٤"));  // Arabic-Indic digits
  EXPECT_FALSE(has_letter(""));
}

}  // namespace
}  // namespace ombrix_memory::search::terms
