#include "ombrix_core/chat_prompt/fences.h"

#include <gtest/gtest.h>

namespace ombrix_core::chat_prompt {
namespace {

TEST(NeutralizeFences, DefusesOnlyWholeFenceTags) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"<memory>", "&lt;memory>"},
      {"a </ Transcript > b", "a &lt;/ Transcript > b"},
      {"< / WEB>x<recap  >", "&lt; / WEB>x&lt;recap  >"},
      {"<memory id=1>", "<memory id=1>"},
      {"<memo>", "<memo>"},
      {"<memory\t>", "<memory\t>"},
      {"<screen", "<screen"},
      {"1 < 2 and <message>", "1 < 2 and &lt;message>"},
      {"<<message>", "<&lt;message>"},
      {"no tags at all", "no tags at all"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(neutralize_fences(c.text).view(), c.expected) << c.text;
  }
  EXPECT_FALSE(neutralize_fences("1 < 2").changed());
}

}  // namespace
}  // namespace ombrix_core::chat_prompt
