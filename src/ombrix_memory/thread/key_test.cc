#include "ombrix_memory/thread/key.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ombrix_memory/thread/matching.h"

namespace ombrix_memory::thread {
namespace {

TEST(NormaliseWindowTitle, RemovesCounterMarkersAndApplicationSuffix) {
  struct Case {
    std::string title;
    std::string normalised;
  };
  const Case cases[] = {
      {"(3) Inbox - Mail", "inbox"},
      {"(12)", ""},
      {"() Inbox", "() inbox"},
      {"(beta) Notes", "(beta) notes"},
      {"(7 Notes", "(7 notes"},
      {"\u2022\u2022 report.md \u2014 Editor", "report.md"},
      {"* notes.txt - Editor", "notes.txt"},
      {"\u2022*\u2022", ""},
      {"A | B | C", "a | b"},
      {"A - B \u2014 C", "a - b"},
      {"Report \u2014 Draft - Editor", "report"},
      {" \u2014 Only suffix - App", "\u2014 only suffix"},
      {"  \u0394\u0399\u0391\u03A3  ", "\u03b4\u03b9\u03b1\u03c2"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalise_window_title(c.title), c.normalised) << c.title;
}

TEST(ThreadKey, PrefersTheHintThenTheWindow) {
  struct Case {
    std::string name;
    std::optional<std::string> hint;
    std::optional<std::string> app;
    std::optional<std::string> title;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"trimmed hint", "  conv-42 ", "com.example.chat", "Inbox", "ai_session:conv-42"},
      {"blank hint falls back to the title", " \t", "com.example.mail", "(3) Inbox - Mail",
       "ai_session:com.example.mail:inbox"},
      {"no app", std::nullopt, std::nullopt, "Inbox", "ai_session:unknown:inbox"},
      {"blank hint and no title", " ", "com.example.mail", std::nullopt, std::nullopt},
      {"title only a counter", std::nullopt, "com.example.mail", "(12)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(thread_key("ai_session", c.hint, c.app, c.title), c.key) << c.name;
  }
  EXPECT_EQ(thread_key("Capture ", std::nullopt, "app", "X"), "Capture :app:x") << "the source is used as given";
}

TEST(LinkOnScreenToThread, ExactMatchBeatsEarlierContainment) {
  const std::vector<ThreadCandidate> candidates = {
      {"k-contains", "Quarterly budget review - Mail"},
      {"k-exact", "(2) Budget - Mail"},
      {"k-short", "Bu"},
  };
  EXPECT_EQ(link_on_screen_to_thread("Budget - Chat", candidates), "k-exact");
  EXPECT_EQ(link_on_screen_to_thread("Quarterly budget review notes", candidates), "k-contains");
  EXPECT_EQ(link_on_screen_to_thread("Bu", {{"k", "Bu"}}), std::nullopt) << "under 3 characters";
  EXPECT_EQ(link_on_screen_to_thread("Planning", candidates), std::nullopt);
  EXPECT_EQ(link_on_screen_to_thread("Budget", {}), std::nullopt);
}

TEST(IsReferring, MatchesThePhrasesAsPlainSubstrings) {
  EXPECT_TRUE(is_referring("  WHERE ARE WE ON THAT launch?"));
  EXPECT_TRUE(is_referring("is that oneself?"));
  EXPECT_TRUE(is_referring("\u305d\u306e\u4ef6\u3069\u3046\u306a\u3063\u305f\uff1f"));
  EXPECT_TRUE(is_referring("how's that going"));
  EXPECT_FALSE(is_referring("how\u2019s that going"));
  EXPECT_FALSE(is_referring("What is on my calendar today?"));
}

}  // namespace
}  // namespace ombrix_memory::thread
