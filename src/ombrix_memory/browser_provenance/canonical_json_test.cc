#include "ombrix_memory/browser_provenance/canonical_json.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::browser_provenance {
namespace {

TEST(CanonicalArrayTest, WritesCompactElementsInOrder) {
  CanonicalArray inner;
  inner.integer(-5).null();
  EXPECT_EQ(CanonicalArray().string("tag").array(inner).optional_integer({}).optional_string("x").text(),
            R"(["tag",[-5,null],null,"x"])");
  EXPECT_EQ(CanonicalArray().text(), "[]");
}

TEST(CanonicalArrayTest, EscapesOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string input;
    std::string written;
  };
  const Case cases[] = {
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b", R"("\u000b")"},
      {"/\x7f", "\"/\x7f\""},                  // slash and DEL stay as they are
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},      // UTF-8 bytes, not \u escapes
      {"\xff\xfe", "\"\xff\xfe\""},            // invalid UTF-8 copied byte for byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalArray().string(c.input).text(), "[" + c.written + "]") << c.written;
  }
}

}  // namespace
}  // namespace ombrix_memory::browser_provenance
