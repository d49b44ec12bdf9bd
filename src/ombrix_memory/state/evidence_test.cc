#include "ombrix_memory/state/evidence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state {
namespace {

using Pairs = std::vector<EvidencePair>;
constexpr size_t kAll = std::numeric_limits<size_t>::max();

class EvidenceTest : public testing::StateMemoryTest {
 protected:
  std::optional<Pairs> supported(StateTable table, int64_t id, size_t limit = kAll) {
    auto answer = supported_provenance(db_, table, id, limit);
    EXPECT_TRUE(answer) << answer.error().to_string();
    return answer.value_or(std::nullopt);
  }

  std::vector<int64_t> page_events(int64_t commitment, std::optional<EvidenceCursor> after, size_t limit,
                                   StateTable table = StateTable::Commitments) {
    auto page = evidence_page(db_, table, commitment, after, limit);
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<int64_t> events;
    for (const EvidenceRow& item : page.value_or(std::vector<EvidenceRow>{})) events.push_back(item.event_id);
    return events;
  }
};

TEST_F(EvidenceTest, ARowWhoseQuoteLeftItsEventStandsOnlyOnThePin) {
  const int64_t event = add_event("Ann: I will send the deck");
  const int64_t person = add_person("Ann");
  link("people", person, event, "send the deck");
  EXPECT_EQ(supported(StateTable::People, person), (Pairs{{event, 1.0}}));

  // Support is decided from the event as it reads now, never remembered.
  edit_event(event, "Ann: I will send the slides");
  EXPECT_EQ(supported(StateTable::People, person), std::nullopt);
  EXPECT_EQ(page_events(person, std::nullopt, 10, StateTable::People), std::vector<int64_t>{})
      << "not shown as evidence either";
  EXPECT_EQ(evidence_total(db_, StateTable::People, person), 1) << "but still counted";

  pin("people", person);
  EXPECT_EQ(supported(StateTable::People, person), Pairs{});
  pin("people", person, /*wording_edited=*/true);
  edit_event(event, "Ann: I will send the deck");
  EXPECT_EQ(supported(StateTable::People, person), Pairs{}) << "a reworded pinned row keeps no proof from old evidence";

  EXPECT_EQ(supported(StateTable::People, person + 1), std::nullopt) << "no such row";
}

TEST_F(EvidenceTest, SupportedLinksComeInEventOrderUpToTheLimit) {
  const int64_t commitment = add_commitment("ship it");
  const int64_t first = add_event("ship it");
  const int64_t second = add_event("ship it now");
  const int64_t third = add_event("we ship it");
  const int64_t gone = add_event("ship it");
  link("commitments", commitment, third, std::nullopt, 0.5);
  link("commitments", commitment, first, "not there");
  link("commitments", commitment, second, "ship it", 0.8);
  link("commitments", commitment, first, "ship", 0.9);
  link("commitments", commitment, gone);
  testing::run(db_, "PRAGMA foreign_keys = OFF");
  testing::run(db_, "DELETE FROM event_log WHERE id = ?1", gone);
  testing::run(db_, "PRAGMA foreign_keys = ON");

  EXPECT_EQ(supported(StateTable::Commitments, commitment, 1), (Pairs{{first, 0.9}}));
  EXPECT_EQ(supported(StateTable::Commitments, commitment), (Pairs{{first, 0.9}, {second, 0.8}, {third, 0.5}}))
      << "a link whose event is gone is invisible";
  EXPECT_EQ(supported(StateTable::Commitments, commitment, 0), Pairs{}) << "still supported, though none asked for";
}

TEST_F(EvidenceTest, FirstActionSourcesFallBackOnlyForRowsWhoseFirstQuoteFails) {
  const int64_t early = add_event("nothing useful");
  const int64_t later = add_event("send the deck");
  const int64_t fallback = add_commitment("a");  // first link's quote fails, second link has none
  link("commitments", fallback, early, "send the deck");
  link("commitments", fallback, later);
  const int64_t twice = add_commitment("b");  // two links to one event: the lower link id
  link("commitments", twice, later, "send the deck");
  link("commitments", twice, later, "missing words");
  const int64_t unsupported = add_commitment("c");
  link("commitments", unsupported, early, "send the deck");
  const int64_t bare = add_commitment("d");
  const int64_t plain = add_commitment("e");
  link("commitments", plain, later);
  link("commitments", plain, early);

  const std::vector<int64_t> ids = {fallback, twice, unsupported, bare, plain};
  const auto sources = first_action_sources(db_, StateTable::Commitments, ids);
  ASSERT_TRUE(sources) << sources.error().to_string();
  EXPECT_EQ(*sources, (std::unordered_map<int64_t, int64_t>{{fallback, later}, {twice, later}, {plain, early}}));

  const auto none = first_action_sources(db_, StateTable::Commitments, std::vector<int64_t>{});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(EvidenceTest, PagesRunNewestFirstSkipUnsupportedLinksAndResumeStrictlyAfterTheCursor) {
  const int64_t commitment = add_commitment("ship it");
  std::vector<int64_t> newest_first;
  // Twelve links over twelve events, four of them sharing one time; every fourth quote fails.
  for (int i = 0; i < 12; ++i) {
    const int64_t ts = i < 4 ? 5000 : 5000 - i;
    const int64_t event = add_event("ship it now", ts);
    link("commitments", commitment, event, i % 4 == 3 ? std::optional<std::string>("gone") : "ship it");
    if (i % 4 != 3) newest_first.push_back(event);
  }
  std::sort(newest_first.begin(), newest_first.begin() + 3, std::greater<>());

  const std::vector<int64_t> first_page = page_events(commitment, std::nullopt, 10);
  EXPECT_EQ(first_page, std::vector<int64_t>(newest_first.begin(), newest_first.end()));
  EXPECT_EQ(first_page.size(), 9u);

  const std::vector<int64_t> head = page_events(commitment, std::nullopt, 2);
  ASSERT_EQ(head.size(), 2u);
  const EvidenceCursor after{5000, head.back()};
  EXPECT_EQ(page_events(commitment, after, 10), std::vector<int64_t>(newest_first.begin() + 2, newest_first.end()))
      << "events sharing the cursor's time but with lower ids still follow";
  EXPECT_EQ(page_events(commitment, EvidenceCursor{0, 0}, 10), std::vector<int64_t>{});
  EXPECT_EQ(page_events(commitment, std::nullopt, 0), std::vector<int64_t>{});
}

TEST_F(EvidenceTest, ItemsShowTheQuoteOrTheEventStartAndMarkRewordedRows) {
  const std::string long_quote = std::string(1000, 'q');
  const std::string cjk_event = std::string(900, 'x') + "\u65e5\u672c";
  const int64_t quoted = add_event("said: " + long_quote, 3000, "capture", "com.example.chat");
  const int64_t plain = add_event(cjk_event, 2000, "gmail", std::nullopt);
  const int64_t moved = add_event("words changed", 1000);
  const int64_t commitment = add_commitment("ship it");
  link("commitments", commitment, quoted, long_quote);
  link("commitments", commitment, plain);
  link("commitments", commitment, moved, "the old words");

  auto items = evidence_page(db_, StateTable::Commitments, commitment, std::nullopt, 10);
  ASSERT_TRUE(items) << items.error().to_string();
  const std::vector<EvidenceRow> expected = {
      {quoted, 3000, "capture", "com.example.chat", std::string(800, 'q'), EvidenceKind::SourceQuote},
      {plain, 2000, "gmail", std::nullopt, std::string(800, 'x'), EvidenceKind::LegacyUnknown},
  };
  EXPECT_EQ(*items, expected);

  pin("commitments", commitment, /*wording_edited=*/true);
  items = evidence_page(db_, StateTable::Commitments, commitment, std::nullopt, 10);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u) << "a failing quote still yields nothing";
  for (const EvidenceRow& item : *items) EXPECT_EQ(item.evidence_kind, EvidenceKind::EditedContext);
  EXPECT_EQ(evidence_wording_edited(db_, StateTable::Commitments, commitment), true);
  EXPECT_EQ(evidence_wording_edited(db_, StateTable::Commitments, commitment + 1), false);

  const auto for_event = [&](int64_t row, int64_t event) {
    auto item = evidence_for_event(db_, StateTable::Commitments, row, event, false);
    EXPECT_TRUE(item) << item.error().to_string();
    return item.value_or(std::nullopt);
  };
  EXPECT_EQ(for_event(commitment, plain), expected[1]);
  EXPECT_EQ(for_event(commitment, moved), std::nullopt) << "its quote no longer occurs";
  EXPECT_EQ(for_event(commitment + 1, plain), std::nullopt);
}

TEST(EvidenceKindName, IsTheJsonText) {
  EXPECT_EQ(evidence_kind_name(EvidenceKind::SourceQuote), "source_quote");
  EXPECT_EQ(evidence_kind_name(EvidenceKind::LegacyUnknown), "legacy_unknown");
  EXPECT_EQ(evidence_kind_name(EvidenceKind::EditedContext), "edited_context");
}

}  // namespace
}  // namespace ombrix_memory::state
