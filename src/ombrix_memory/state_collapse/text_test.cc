#include "ombrix_memory/state_collapse/text.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::state_collapse {
namespace {

TEST(FoldTest, KeepsLowerCaseLettersAndDigitsWithOneSpaceBetweenWords) {
  struct Case {
    std::string text;
    std::string folded;
  };
  const Case cases[] = {
      {"Send the Deck -- to ALICE!!!", "send the deck to alice"},
      {"  ?!-- ... ", ""},
      {"", ""},
      {"Pay invoice #1234 by 3/15", "pay invoice 1234 by 3 15"},
      {"Café in Zürich", "café in zürich"},
      {"\u00C0B", "\u00E0b"},
      {"İstanbul", "i\u0307stanbul"},  // the full mapping of a dotted capital I is two characters
      {"来週月曜日までに、見積書を送付。", "来週月曜日までに 見積書を送付"},
      {"請求書 １２３ 番", "請求書 １２３ 番"},
      {"e\u0301t\u00E9", "e t\u00E9"},  // a combining accent is no letter of its own
  };
  for (const Case& c : cases) EXPECT_EQ(fold(c.text), c.folded) << c.text;
}

TEST(SpecificTest, NeedsTwentyCharactersAndFourWordsOrJapanese) {
  struct Case {
    std::string text;
    bool specific;
  };
  const Case cases[] = {
      {"abcd efgh ijkl mnop", false},                             // 19 characters, four words
      {"abcde fghi jklm nopq", true},                             // 20 characters, three spaces
      {"abcdefghij klmnopqrst", false},                           // long enough, two words
      {"来週月曜日までに見積書を送付してください", true},         // 20 characters of Japanese
      {"来週月曜までに見積書を送付してください", false},          // 19
      {"プロジェクトのレビューをおねがいしますよね", true},       // kana alone, 21
      {"다음주월요일까지견적서를꼭보내주세요부탁합니다", false},  // Hangul is neither kana nor ideograph
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(specific(c.text), c.specific) << c.text;
}

TEST(SimilarTest, GivesTheSameAnswerEitherWayRound) {
  const std::string ten = "alpha bravo charlie delta echo foxtrot golf hotel india juliet";
  const std::string japanese = "来週の月曜日までに見積書と請求書を田中さんに送付して確認をお願いする";
  struct Case {
    std::string a;
    std::string b;
    bool similar;
  };
  const Case cases[] = {
      {"ok", "ok", true},
      {"", "", true},
      {"send the signed contract to th", "send the signed contract to the legal team before friday", true},
      {"send the signed contract to t", "send the signed contract to the legal team before friday", false},
      {"call bob", "call bob now", false},
      {ten, "alpha bravo charlie delta echo foxtrot golf hotel india kilo", false},  // 9 of 11
      {ten, "alpha bravo charlie delta echo foxtrot golf hotel juliet", true},       // 9 of 10
      {"send alice the budget review today", "today send alice the budget review", true},
      // Texts that differ only in a date or an amount: the word rule weighs one word in many.
      {"pay the invoice on 2024 03 15", "pay the invoice on 2024 03 16", false},
      {"ask the finance team to approve the travel budget of 1200 for the offsite in lisbon with the design "
       "and product leads next month",
       "ask the finance team to approve the travel budget of 1500 for the offsite in lisbon with the design "
       "and product leads next month",
       true},  // 18 of 20
      {"3月15日までに見積書を送付", "3月16日までに見積書を送付", false},
      {japanese.substr(0, 90), japanese, true},  // 30 characters of three bytes each start the longer
      {japanese.substr(0, 87), japanese, false},
      {"来週月曜日までに見積書を送付してください", "来週月曜日までに見積書を送付してください", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(similar(c.a, c.b), c.similar) << c.a << " / " << c.b;
    EXPECT_EQ(similar(c.b, c.a), c.similar) << c.b << " / " << c.a;
  }
}

TEST(SimilarTest, WordRuleNeedsFiveWordsOnEachSideAndNineInTen) {
  EXPECT_FALSE(similar_by_words(4, 4, 4));
  EXPECT_FALSE(similar_by_words(5, 4, 4));
  EXPECT_TRUE(similar_by_words(5, 5, 5));
  EXPECT_TRUE(similar_by_words(10, 9, 9));
  EXPECT_FALSE(similar_by_words(10, 10, 9));
  EXPECT_TRUE(similar_by_words(19, 19, 18));
  EXPECT_EQ(distinct_words("b a b  c"), (std::vector<std::string_view>{"", "a", "b", "c"}));
}

TEST(PageTitleTest, KeepsThePageAndDropsBrowserSizesIndicatorsAndCounters) {
  struct Case {
    std::string title;
    std::string key;
  };
  const Case cases[] = {
      {"Q3 plan - Docs - Google Chrome", "q3 plan - docs"},
      {"Q3 plan - Docs - GOOGLE CHROME", "q3 plan - docs"},
      {"Q3 plan | Docs | Arc | Tab 2", "q3 plan - docs"},
      {"Safari - Apple - Start Page", ""},
      {"Grafana - 1.2 GB - Dashboards", "grafana - dashboards"},
      {"Audio playing - Lo-fi beats - YouTube", "lo-fi beats - youtube"},
      {"Memory usage - 350 MB", ""},
      {"(3) Inbox | Slack", "inbox - slack"},
      {"Report \u2014 Notion", "report - notion"},
      {"Report \u2013 Notion", "report - notion"},
      {"Chrome Web Store - Extensions", "chrome web store - extensions"},
      {"ÉTÉ Planning", "été planning"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(page_title(c.title), c.key) << c.title;
}

TEST(AnchorsTest, AreTheStartsOfTheTwoLongestWords) {
  EXPECT_EQ(anchors("send the quarterly report to alice"), (std::array<std::string, 2>{"quarterl", "report"}));
  EXPECT_EQ(anchors("abc def ghi"), (std::array<std::string, 2>{"abc", "def"}));
  EXPECT_EQ(anchors("来週月曜日までに見積書を送付"),
            (std::array<std::string, 2>{"来週月曜日までに", "来週月曜日までに"}));
}

}  // namespace
}  // namespace ombrix_memory::state_collapse
