#include "ombrix_memory/hot/bounded_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_memory::hot {
namespace {

TEST(HotBoundedHeadTest, CutsByCharactersTrimsAndMarksTheCut) {
  struct Case {
    std::string text;
    size_t max_chars;
    bool ellipsis;
    std::string head;
  };
  const std::vector<Case> cases = {
      {"  hello world  ", 7, true, "hello\u2026"},
      {"  hello world  ", 40, true, "hello world"},
      {"  hello world  ", 7, false, "hello"},
      {"  hello world  ", 15, true, "hello world"},  // exactly the whole text: not cut
      {"  hello world  ", 14, true, "hello world\u2026"},  // cut inside the trailing spaces
      {"h\u00e9llo", 2, true, "h\u00e9\u2026"},            // characters, not bytes
      {"\u65e5\u672c\u8a9e", 2, false, "\u65e5\u672c"},
      {"\u3000\u00a0x\u2003\n", 10, true, "x"},           // Unicode white space on both sides
      {"   ", 2, true, "\u2026"},
      {"", 5, true, ""},
      {"abc", 0, true, "\u2026"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounded_head(c.text, c.max_chars, c.ellipsis), c.head) << c.text << " / " << c.max_chars;
  }
}

}  // namespace
}  // namespace ombrix_memory::hot
