#include "ombrix_redact/fence_markers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ombrix_redact::fence {
namespace {

TEST(NextMarker, FindsMarkersInTheirDisguises) {
  struct Case {
    std::string name;
    std::string text;
    size_t start;
    std::optional<ByteRange> expected;
  };
  const std::vector<Case> cases = {
      {"opening marker", "<<<CONTEXT>>>", 0, ByteRange{0, 13}},
      {"end marker inside text", "a <<<END CONTEXT>>> b", 0, ByteRange{2, 19}},
      {"spaces between brackets and words", "< < < END  CONTEXT > > >", 0, ByteRange{0, 24}},
      {"lower case joined by a hyphen", "<<<end-context>>>", 0, ByteRange{0, 17}},
      {"hidden character inside the word", "<<<CON\u200BTEXT>>>", 0, ByteRange{0, 16}},
      {"full-width forms", "＜＜＜ＣＯＮＴＥＸＴ＞＞＞", 0, ByteRange{0, 39}},
      {"more than three brackets", "<<<<CONTEXT>>>>>", 0, ByteRange{0, 16}},
      {"two brackets before", "<<CONTEXT>>>", 0, std::nullopt},
      {"two brackets after", "<<<CONTEXT>>", 0, std::nullopt},
      {"longer word", "<<<CONTEXTS>>>", 0, std::nullopt},
      {"spaces between letters", "<<<C O N T E X T>>>", 0, std::nullopt},
      {"END alone", "<<<END>>>", 0, std::nullopt},
      {"invalid byte before the word", "<<<\xFF" "CONTEXT>>>", 0, std::nullopt},
      {"search from a start position", "<<<CONTEXT>>> <<<END CONTEXT>>>", 13, ByteRange{14, 31}},
      {"after a failed attempt", "<<<x <<<CONTEXT>>>", 0, ByteRange{5, 18}},
      {"after an attempt that failed at a bracket", "<<<END <<<CONTEXT>>>", 0, ByteRange{7, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(next_marker(c.text, c.start), c.expected);
  }
}

TEST(BracketRun, CountsBracketsAcrossGaps) {
  struct Case {
    std::string text;
    char bracket;
    size_t count;
    size_t end;
  };
  const std::vector<Case> cases = {
      {"<<<x", '<', 3, 3},
      {" < <\u200B<  x", '<', 3, 8},
      {"x<<", '<', 0, 0},
      {"＞>＞", '>', 3, 7},
      {"<<>", '>', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const BracketRun run = bracket_run(c.text, 0, c.bracket);
    EXPECT_EQ(run.count, c.count);
    EXPECT_EQ(run.end, c.end);
  }
}

TEST(WordAt, FoldsCaseAndWidthAndSkipsHiddenBetweenLetters) {
  struct Case {
    std::string text;
    bool matched;
    size_t end;
  };
  const std::vector<Case> cases = {
      {"END", true, 3},
      {"end!", true, 3},
      {"e\u200Bn\u200Bd", true, 9},
      {"ＥＮＤ", true, 9},
      {"E N D", false, 0},
      {"\u200BEND", false, 0},
      {"EN", false, 0},
      {"EMD", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const WordMatch match = word_at(c.text, 0, "END");
    EXPECT_EQ(match.matched, c.matched);
    EXPECT_EQ(match.end, c.end);
  }
}

TEST(Gaps, AreHiddenCodePointsWhiteSpaceAndSomePunctuation) {
  for (const char32_t gap : {U'-', U'/', U'_', U' ', U'\t', U'\u3000', U'\u200B', U'\uFEFF'}) {
    EXPECT_TRUE(is_gap(gap)) << static_cast<uint32_t>(gap);
  }
  for (const char32_t other : {U'a', U'<', U'>', U'.', U'あ'}) {
    EXPECT_FALSE(is_gap(other)) << static_cast<uint32_t>(other);
  }
  EXPECT_EQ(skip_gaps(" -/_\u200B\u3000x", 0), 10U);
  EXPECT_EQ(skip_gaps("x  ", 0), 0U);
  EXPECT_EQ(skip_gaps("x  ", 1), 3U);
}

}  // namespace
}  // namespace ombrix_redact::fence
