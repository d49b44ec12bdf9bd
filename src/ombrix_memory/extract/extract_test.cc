#include "ombrix_memory/extract/extract.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_memory::extract {
namespace {

Candidate mine(std::string text) { return Commitment{std::move(text), std::nullopt, 0.35, Direction::Mine}; }
Candidate theirs(std::string text) { return Commitment{std::move(text), std::nullopt, 0.3, Direction::Theirs}; }
Candidate loop(std::string text, LoopKind kind, double confidence) {
  return OpenLoop{std::move(text), std::nullopt, confidence, kind};
}

TEST(Extract, FindsOneCandidatePerSentenceByItsCues) {
  struct Case {
    std::string_view name;
    std::string_view text;
    std::vector<Candidate> expected;
  };
  const Case cases[] = {
      {"own promise, then a one-word sentence",
       "I'll send the deck tomorrow. Thanks!",
       {mine("I'll send the deck tomorrow")}},
      {"the phrase needs its blank", "I'll.", {}},
      {"a review request before a question",
       "Can you review the patch?",
       {loop("Can you review the patch", LoopKind::ReviewPending, 0.35)}},
      {"a question to the user", "Can you send the file?", {loop("Can you send the file", LoopKind::ReplyNeeded, 0.3)}},
      {"the same words without a question mark", "Can you send the file.", {}},
      {"someone else's promise", "Anna said she'll send it to you", {theirs("Anna said she'll send it to you")}},
      {"a decision behind a heading word",
       "TBD: which vendor we pick",
       {loop("TBD: which vendor we pick", LoopKind::DecisionPending, 0.3)}},
      {"waiting, follow-up",
       "Still waiting for the invoice\nwe should circle back on pricing",
       {loop("Still waiting for the invoice", LoopKind::WaitingOnThem, 0.35),
        loop("we should circle back on pricing", LoopKind::FollowUp, 0.3)}},
      {"an abbreviation splits sentences", "e.g. i will fix it", {mine("i will fix it")}},
      {"Japanese promise", "明日までに確認します。", {mine("明日までに確認します")}},
      {"Japanese promise asked as a question", "確認しますか？", {loop("確認しますか", LoopKind::ReplyNeeded, 0.3)}},
      {"Japanese promise inside a request", "確認しますのでよろしく", {}},
      {"a Japanese review request, lower-cased", "このPR見て", {loop("このPR見て", LoopKind::ReviewPending, 0.35)}},
  };
  for (const Case& c : cases) EXPECT_EQ(extract(c.text), c.expected) << c.name;
}

TEST(Extract, DropsScreenNoiseBeforeLookingForCues) {
  const std::string_view noise[] = {
      "TBD:",
      "- follow-ups:",
      "## NEEDS REVIEW",
      "#482 Open i'll merge it",
      "#482 | waiting for CI",
      "Failed waiting for the runner",
      "waiting 12m",
      "3 unread messages",
      "Background agent: i will retry",
      "完了 確認します",
  };
  for (std::string_view text : noise) EXPECT_EQ(extract(text), std::vector<Candidate>{}) << text;

  EXPECT_EQ(extract("Failed i'll take care of it"), std::vector<Candidate>{mine("Failed i'll take care of it")})
      << "a status word in front of a promise keeps it";
  EXPECT_EQ(extract("Failed: waiting for the runner"),
            std::vector<Candidate>{loop("Failed: waiting for the runner", LoopKind::WaitingOnThem, 0.35)})
      << "a status word with a colon attached is no status line";
  EXPECT_EQ(extract("i'll look at #482 today"), std::vector<Candidate>{mine("i'll look at #482 today")});
}

TEST(Extract, ClipsToTwoHundredBytesWithoutSplittingACharacter) {
  const std::string ascii = "i'll " + std::string(245, 'x');
  EXPECT_EQ(extract(ascii), std::vector<Candidate>{mine(ascii.substr(0, 200))});
  const std::string split = std::string(199, 'a') + "é";
  EXPECT_EQ(clip(split), std::string(199, 'a'));
  EXPECT_EQ(clip("short"), "short");
}

TEST(Extract, ItemNumbersAndRowSeparators) {
  for (std::string_view token : {"#482", "repo#12:", "#7,", "a#b#9;"}) EXPECT_TRUE(is_item_number(token)) << token;
  for (std::string_view token : {"482", "#", "#12a", "issue#"}) EXPECT_FALSE(is_item_number(token)) << token;
  EXPECT_TRUE(is_row_separator("・"));
  EXPECT_FALSE(is_row_separator("--"));
}

}  // namespace
}  // namespace ombrix_memory::extract
