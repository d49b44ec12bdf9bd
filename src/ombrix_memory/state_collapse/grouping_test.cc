#include "ombrix_memory/state_collapse/grouping.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ombrix_memory/state_collapse/text.h"
#include "ombrix_memory/testing/page_grouping.h"

namespace ombrix_memory::state_collapse {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int64_t kFortnight = 1'209'600'000;
const std::string kContract = "send the signed contract to the legal team";

Row row(int64_t id, std::string text = kContract, std::set<std::string> titles = {"q3 plan - docs"}) {
  Row r;
  r.id = id;
  r.kind = "mine";
  r.text = std::move(text);
  r.status = "open";
  r.confidence = 0.7;
  r.created_at = 1000;
  r.apps = {"com.example.docs"};
  r.titles = std::move(titles);
  return r;
}

TEST(CompatibleTest, NeedsOneKindPageAppAndTextWithinAFortnightAndNoConflictingLinks) {
  struct Case {
    const char* name;
    std::function<void(Row& a, Row& b)> change;
    bool compatible;
  };
  const Case cases[] = {
      {"repeats", [](Row&, Row&) {}, true},
      {"other direction", [](Row&, Row& b) { b.kind = "theirs"; }, false},
      {"earlier excluded", [](Row& a, Row&) { a.excluded = true; }, false},
      {"later excluded", [](Row&, Row& b) { b.excluded = true; }, false},
      {"both pinned", [](Row& a, Row& b) { a.user_pinned = b.user_pinned = true; }, false},
      {"one pinned", [](Row& a, Row&) { a.user_pinned = true; }, true},
      {"exactly 14 days apart", [](Row&, Row& b) { b.created_at += kFortnight; }, true},
      {"14 days and 1 ms apart", [](Row&, Row& b) { b.created_at += kFortnight + 1; }, false},
      {"14 days and 1 ms earlier", [](Row&, Row& b) { b.created_at -= kFortnight + 1; }, false},
      {"no shared app", [](Row&, Row& b) { b.apps = {"com.example.mail"}; }, false},
      {"one shared app", [](Row& a, Row& b) { a.apps.insert("x"), b.apps.insert("y"); }, true},
      {"no shared page", [](Row&, Row& b) { b.titles = {"inbox"}; }, false},
      {"different threads", [](Row& a, Row& b) { a.threads = {"t1"}, b.threads = {"t2"}; }, false},
      {"overlapping threads",
       [](Row& a, Row& b) {
         a.threads = {"t1", "t2"}, b.threads = {"t1"};
       },
       false},
      {"same threads", [](Row& a, Row& b) { a.threads = b.threads = {"t1"}; }, true},
      {"one side threaded", [](Row& a, Row&) { a.threads = {"t1"}; }, true},
      {"other person", [](Row& a, Row& b) { a.counterparty_id = 1, b.counterparty_id = 2; }, false},
      {"one person", [](Row& a, Row&) { a.counterparty_id = 1; }, true},
      {"other project", [](Row& a, Row& b) { a.project_id = 1, b.project_id = 2; }, false},
      {"other due time", [](Row& a, Row& b) { a.due_at = 1, b.due_at = 2; }, false},
      {"same due time", [](Row& a, Row& b) { a.due_at = b.due_at = 1; }, true},
      {"other text", [](Row&, Row& b) { b.text = "book the room for the offsite"; }, false},
      {"a prefix of it", [](Row&, Row& b) { b.text = kContract + " before friday"; }, true},
  };
  for (const Case& c : cases) {
    Row a = row(1);
    Row b = row(2);
    c.change(a, b);
    EXPECT_EQ(compatible(a, b), c.compatible) << c.name;
  }
}

TEST(CompatibleTest, OnlyTheLaterTextMustHaveTenCharacters) {
  // Repeated words: one set of five words, texts of 9 and 11 characters.
  const Row a = row(1, "a b c d e");
  const Row b = row(2, "a b c d e a");
  EXPECT_TRUE(compatible(a, b));
  EXPECT_FALSE(compatible(b, a));
}

TEST(GroupRowsTest, GroupsRepeatsOnOnePageWithAppEvidence) {
  Row no_app = row(4);
  no_app.apps.clear();
  Row excluded = row(5);
  excluded.excluded = true;
  Row elsewhere = row(6, kContract, {"inbox"});
  EXPECT_THAT(
      group_rows({row(1), row(2), row(3, "book the room for the offsite"), no_app, excluded, elsewhere, row(7)}),
      ElementsAre(ElementsAre(1, 2, 7)));

  Row no_app_again = row(2);
  no_app_again.apps.clear();
  no_app.id = 1;
  EXPECT_THAT(group_rows({no_app, no_app_again}), IsEmpty());
}

TEST(GroupRowsTest, KeepsTwoPinnedRowsApart) {
  Row first = row(1), second = row(2), third = row(3);
  first.user_pinned = second.user_pinned = true;
  EXPECT_THAT(group_rows({first, second}), IsEmpty());
  EXPECT_THAT(group_rows({first, second, third}), ElementsAre(ElementsAre(1, 3)));
}

TEST(GroupRowsTest, ARowJoinsTheFirstFoundedGroupThatTakesIt) {
  Row alice = row(1, kContract, {"page a"});
  alice.counterparty_id = 10;
  Row bob = row(2, kContract, {"page b"});
  bob.counterparty_id = 20;
  Row anyone = row(3, kContract, {"page a", "page b"});
  EXPECT_THAT(group_rows({alice, bob, anyone}), ElementsAre(ElementsAre(1, 3)));
}

TEST(GroupRowsTest, ARowMustSuitEveryMemberOrTriesTheNextGroup) {
  Row anyone = row(1);
  Row alice = row(2);
  alice.counterparty_id = 10;
  Row bob = row(3);
  bob.counterparty_id = 20;
  Row bob_again = row(4);
  bob_again.counterparty_id = 20;
  EXPECT_THAT(group_rows({anyone, alice, bob, bob_again}), ElementsAre(ElementsAre(1, 2), ElementsAre(3, 4)));
}

TEST(GroupRowsTest, APairNeedsASpecificEarlierTextAndThreeRowsDoNot) {
  ASSERT_FALSE(specific("send the deck now"));
  EXPECT_THAT(group_rows({row(1, "send the deck now"), row(2, "send the deck now")}), IsEmpty());
  EXPECT_THAT(group_rows({row(1, "send the deck now"), row(2, "send the deck now"), row(3, "send the deck now")}),
              ElementsAre(ElementsAre(1, 2, 3)));
}

// Texts from few words, many of them repeats, prefixes or one-word variants
// of each other, so every rule of `similar` decides some pairs.
TEST(GroupRowsTest, FilingGroupsByTextKeysFindsTheSameGroupsAsTryingEveryGroupOfThePage) {
  const std::vector<std::string> words = {"send",   "the",    "deck", "to",  "alice", "before", "friday", "q3",  "plan",
                                          "review", "budget", "with", "bob", "and",   "carol",  "今週",   "資料"};
  std::mt19937 random(20240601);
  const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
  size_t groups_found = 0;
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> bases;
    for (int b = 0; b < 6; ++b) {
      std::string text;
      for (size_t w = 0, n = 3 + pick(12); w < n; ++w) text += (w ? " " : "") + words[pick(words.size())];
      bases.push_back(text);
    }
    std::vector<Row> rows;
    for (int64_t id = 1; id <= 200; ++id) {
      std::string text = bases[pick(bases.size())];
      switch (pick(5)) {
        case 0:
          text = text.substr(0, 10 + pick(text.size()));
          break;  // a start of it, maybe cut mid-word
        case 1:
          text += " " + words[pick(words.size())];
          break;  // one word more
        case 2:
          text.replace(text.find(' ') + 1, 0, words[pick(words.size())] + " ");
          break;
        default:
          break;
      }
      Row r = row(id, text, {});
      for (const char* title : {"page a", "page b", "page c"}) {
        if (pick(3) == 0) r.titles.insert(title);
      }
      if (pick(10) == 0) r.apps.clear();
      if (pick(10) == 0) r.apps.insert("com.example.chat");
      r.kind = pick(4) == 0 ? "theirs" : "mine";
      r.excluded = pick(15) == 0;
      r.user_pinned = pick(8) == 0;
      if (pick(4) == 0) r.counterparty_id = static_cast<int64_t>(pick(2));
      if (pick(6) == 0) r.threads = {pick(2) ? "t1" : "t2"};
      r.created_at = static_cast<int64_t>(pick(30)) * 86'400'000;
      rows.push_back(std::move(r));
    }
    const std::vector<std::vector<int64_t>> expected = testing::grouped_by_page_only(rows);
    groups_found += expected.size();
    ASSERT_EQ(group_rows(rows), expected) << "round " << round;
  }
  EXPECT_GT(groups_found, 100u) << "the rows should group often enough to tell the two apart";
}

}  // namespace
}  // namespace ombrix_memory::state_collapse
