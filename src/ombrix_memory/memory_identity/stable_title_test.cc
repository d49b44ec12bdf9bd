#include "ombrix_memory/memory_identity/stable_title.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::memory_identity {
namespace {

TEST(StableTitle, DropsCountersAndSeparatorNoiseOnly) {
  struct Case {
    std::string title;
    std::string stable;
  };
  const Case cases[] = {
      {"(3) Inbox - Mail", "inbox - mail"},
      {"[2]; Standup notes", "standup notes"},
      {"(99+) Chat", "chat"},
      {"Team chat | 5 new messages | general", "team chat | general"},
      {"12 unread - Mail", "mail"},
      {"1,204 notifications — Feed", "feed"},
      {"3 new", ""},
      {"(12)", ""},
      {"Q3 2024 plan", "q3 2024 plan"},
      {"Budget \u2014 Plan \u2022", "budget \u2014 plan"},
      {"*Untitled*", "untitled"},
      {"Inbox (3)", "inbox (3)"},
      {"- | Draft | | notes -", "draft | notes"},
      {"\u25CF \u00C9T\u00C9 Notes:", "\u00E9t\u00E9 notes"},
      {"  ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stable_title(c.title), c.stable) << c.title;
}

TEST(StableTitle, CountsAndWordsFollowTheirOwnRules) {
  for (const char* count : {"12", "1,204", "99+", "3,"}) EXPECT_TRUE(is_count(count)) << count;
  for (const char* other : {"+5", ",", "12a", "", "+"}) EXPECT_FALSE(is_count(other)) << other;
  EXPECT_EQ(word_of("(Messages)!"), "messages");
  EXPECT_EQ(word_of("--"), "");
  EXPECT_EQ(word_of("\u00ABNeue\u00BB"), "neue");
}

}  // namespace
}  // namespace ombrix_memory::memory_identity
