#include "ombrix_memory/memory_identity/quote_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ombrix_memory::memory_identity {
namespace {

TEST(StripQuoteMarkers, DropsTheLeadingRunOfMarkersAndWhiteSpaceOnly) {
  EXPECT_EQ(strip_quote_markers(">>  Done."), "Done.");
  EXPECT_EQ(strip_quote_markers(" > >\u00a0a > b"), "a > b");
  EXPECT_EQ(strip_quote_markers("plain"), "plain");
  EXPECT_EQ(strip_quote_markers("> \n>"), "");
}

TEST(OnQuotedLine, LooksOnlyAtTheLineBeforeThePosition) {
  const std::string_view text = "Ann wrote\n  > thanks a lot\nok";
  const size_t thanks = text.find("thanks");
  const size_t marker = text.find('>');
  EXPECT_TRUE(on_quoted_line(text, thanks));
  EXPECT_TRUE(on_quoted_line(text, thanks + 7));
  EXPECT_FALSE(on_quoted_line(text, marker)) << "at the marker nothing precedes it";
  EXPECT_FALSE(on_quoted_line(text, text.find("wrote")));
  EXPECT_FALSE(on_quoted_line(text, text.find("ok")));
  EXPECT_FALSE(on_quoted_line(text, 0));
  EXPECT_TRUE(on_quoted_line(">x", 1));
  EXPECT_TRUE(on_quoted_line(">x", 2)) << "the end of the text is a position too";
}

TEST(AttributionTokenIsStable, AcceptsNamesAndRefusesTimesAndDates) {
  struct Case {
    std::string token;
    bool stable;
  };
  const Case cases[] = {
      {"Alice", true}, {"Alice:", true},      {"@bo", true},     {"\u5c71\u7530", true},
      {"Thu", false},  {"Yesterday,", false}, {"EDITED", false}, {"am", false},
      {"B2", false},   {"3pm", false},        {"10:42", false},  {"\u0663", false},  // Arabic-Indic digit three
      {"--", false},   {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    EXPECT_EQ(attribution_token_is_stable(c.token), c.stable);
  }
}

}  // namespace
}  // namespace ombrix_memory::memory_identity
