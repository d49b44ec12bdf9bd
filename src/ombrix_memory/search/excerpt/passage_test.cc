#include "ombrix_memory/search/excerpt/passage.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/search/excerpt/test_text.h"

namespace ombrix_memory::search::excerpt {
namespace {

using test_text::filler;
using test_text::repeat;

TEST(Passage, QuotesExactBytesWithARevisionOfTheWholeText) {
  const std::string text = "  前置き  " + filler(8) + "the budget was approved by Dana " + filler(8);
  const auto found = passage(42, text, "budget");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->event_id, 42);
  EXPECT_EQ(text.substr(found->start_byte, found->end_byte - found->start_byte), found->text);
  EXPECT_NE(found->text.find("budget"), std::string::npos);
  EXPECT_EQ(found->revision.size(), 35u);
  EXPECT_TRUE(found->revision.starts_with("r1:"));

  std::string changed = text;
  changed.back() = '!';  // outside the passage
  const auto again = passage(42, changed, "budget");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, found->text);
  EXPECT_NE(again->revision, found->revision);
  EXPECT_EQ(passage(42, text, "budget")->revision, found->revision);

  EXPECT_FALSE(passage(1, text, "nowhere"));
  EXPECT_FALSE(passage(1, "", "budget"));
}

TEST(RevisionTag, HexOfTheFirstSixteenBytes) {
  EXPECT_EQ(revision_tag(std::string(32, '\xab')), "r1:" + repeat("ab", 16));
  EXPECT_EQ(revision_tag("\x01\x02"), "r1:0102");
}

}  // namespace
}  // namespace ombrix_memory::search::excerpt
