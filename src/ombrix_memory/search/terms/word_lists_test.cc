#include "ombrix_memory/search/terms/word_lists.h"

#include <gtest/gtest.h>

#include <string_view>

namespace ombrix_memory::search::terms {
namespace {

TEST(TermsWordLists, ParticlesAreExactTexts) {
  for (const std::string_view yes : {"の", "は", "な", "から", "ため", "です", "さん"}) {
    EXPECT_TRUE(is_particle(yes)) << yes;
  }
  for (const std::string_view no : {"", "のの", "ですね", "ノ", "った", "てから", "ｶﾗ", "a"}) {
    EXPECT_FALSE(is_particle(no)) << no;
  }
}

TEST(TermsWordLists, ShortStopwordsCompareLowerCaseBytes) {
  for (const std::string_view yes : {"of", "ok", "re", "cc", "fw", "vs"}) {
    EXPECT_TRUE(is_short_stopword(yes)) << yes;
  }
  for (const std::string_view no : {"OK", "ai", "qa", "al", "o", "off", "ｏｋ"}) {
    EXPECT_FALSE(is_short_stopword(no)) << no;
  }
}

TEST(TermsWordLists, QueryStopwordsTimeWordsAndFillers) {
  for (const std::string_view yes : {"the", "remember", "show", "whom", "lookup"}) {
    EXPECT_TRUE(is_query_stopword(yes)) << yes;
  }
  for (const std::string_view no : {"meeting", "The", "ago", "of"}) {
    EXPECT_FALSE(is_query_stopword(no)) << no;
  }
  for (const std::string_view yes : {"ago", "today", "tonight", "earlier", "tomorrow", "recently", "yesterday"}) {
    EXPECT_TRUE(is_query_time_word(yes)) << yes;
  }
  EXPECT_FALSE(is_query_time_word("week"));
  for (const std::string_view yes : {"内容", "情報", "関連", "詳細", "件名"}) {
    EXPECT_TRUE(is_cjk_filler(yes)) << yes;
  }
  EXPECT_FALSE(is_cjk_filler("会議"));
}

}  // namespace
}  // namespace ombrix_memory::search::terms
