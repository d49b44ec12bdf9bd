#include "ombrix_memory/hot/layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ombrix_memory::hot {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kDay = 86'400'000;

HotEvent event(int64_t id, int64_t last_seen_at, std::string content = "body") {
  HotEvent made;
  made.id = id;
  made.ts = last_seen_at;
  made.last_seen_at = last_seen_at;
  made.source = "capture";
  made.kind = "screen";
  made.content = std::move(content);
  made.content_chars = static_cast<int64_t>(made.content.size());
  return made;
}

// (last_seen_at, id) of every entry, slot by slot.
std::vector<std::pair<int64_t, int64_t>> order(const HotLayer& layer) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (size_t i = 0; i < layer.size(); ++i) out.emplace_back(layer.entry(i)->last_seen_at, layer.entry(i)->id);
  return out;
}

// Bytes of one held entry: 160 plus its texts ("capture" + "screen" + content).
uint64_t entry_bytes(const HotEvent& held) { return 160 + held.source.size() + held.kind.size() + held.content.size(); }

// A budget that leaves room for exactly `entries` entries of event(..., "body")
// in a table of `slots` slots, with or without an eviction summary (40 bytes).
uint64_t budget_for(size_t slots, uint64_t entries) {
  return 8 * slots + kCandidateReserve + entries * entry_bytes(event(0, 0)) + 40;
}

TEST(HotLayerTest, StartsEmptyWithTheFixedAccounting) {
  const HotLayer layer;
  EXPECT_EQ(layer.slot_count(), 65'536u);
  EXPECT_EQ(layer.size(), 0u);
  EXPECT_EQ(layer.generation(), 0u);
  EXPECT_EQ(layer.bytes(), 524'288u);
  EXPECT_EQ(layer.reserve(), 33'804'288u);
  EXPECT_EQ(layer.peak(), 34'328'576u);
  EXPECT_FALSE(layer.eviction_summary());
  EXPECT_EQ(layer.entry(0), nullptr);
}

TEST(HotLayerTest, KeepsEntriesSortedByLastSeenThenId) {
  HotLayer layer(8);
  const std::vector<std::pair<int64_t, int64_t>> inserts = {
      {kNow - 10, 5}, {kNow - 30, 9}, {kNow - 10, 2}, {kNow, 1}, {kNow - 30, 3}, {kNow - 20, 7}};
  for (const auto& [last_seen, id] : inserts) EXPECT_TRUE(layer.reconcile(event(id, last_seen), kNow));
  const std::vector<std::pair<int64_t, int64_t>> expected = {
      {kNow - 30, 3}, {kNow - 30, 9}, {kNow - 20, 7}, {kNow - 10, 2}, {kNow - 10, 5}, {kNow, 1}};
  EXPECT_EQ(order(layer), expected);
  EXPECT_EQ(layer.generation(), inserts.size());
}

TEST(HotLayerTest, ReconcilingAnEventAgainReplacesIt) {
  HotLayer layer(8);
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 50, "first"), kNow));
  ASSERT_TRUE(layer.reconcile(event(2, kNow - 40), kNow));
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 10, "touched"), kNow));

  const std::vector<std::pair<int64_t, int64_t>> expected = {{kNow - 40, 2}, {kNow - 10, 1}};
  EXPECT_EQ(order(layer), expected);
  EXPECT_EQ(layer.entry(1)->content, "touched");
  EXPECT_EQ(layer.bytes(), 8 * 8 + entry_bytes(*layer.entry(0)) + entry_bytes(*layer.entry(1)));
}

TEST(HotLayerTest, RefusesEventsOverTheCapsOrWithACutSourceOrKind) {
  struct Case {
    std::string name;
    void (*change)(HotEvent&);
    bool inserted;
  };
  const std::vector<Case> cases = {
      {"source over 4096 bytes", [](HotEvent& e) { e.source = std::string(4097, 's'); }, false},
      {"kind over 4096 bytes", [](HotEvent& e) { e.kind = std::string(4097, 'k'); }, false},
      {"content over 65536 bytes", [](HotEvent& e) { e.content = std::string(65537, 'c'); }, false},
      {"app over 16384 bytes", [](HotEvent& e) { e.app_bundle_id = std::string(16385, 'a'); }, false},
      {"title over 16384 bytes", [](HotEvent& e) { e.window_title = std::string(16385, 't'); }, false},
      {"thread key over 16384 bytes", [](HotEvent& e) { e.thread_key = std::string(16385, 'k'); }, false},
      {"cut source", [](HotEvent& e) { e.source_truncated = true; }, false},
      {"cut kind", [](HotEvent& e) { e.kind_truncated = true; }, false},
      {"texts at their caps",
       [](HotEvent& e) {
         e.source = std::string(4096, 's');
         e.kind = std::string(4096, 'k');
         e.content = std::string(65536, 'c');
         e.app_bundle_id = std::string(16384, 'a');
         e.window_title = std::string(16384, 't');
         e.thread_key = std::string(16384, 'k');
       },
       true},
      {"cut content", [](HotEvent& e) { e.content_truncated = true; }, true},
      {"cut app", [](HotEvent& e) { e.app_bundle_id_truncated = true; }, true},
      {"cut title", [](HotEvent& e) { e.window_title_truncated = true; }, true},
      {"cut thread key", [](HotEvent& e) { e.thread_key_truncated = true; }, true},
  };
  for (const auto& c : cases) {
    HotLayer layer(4);
    ASSERT_TRUE(layer.reconcile(event(1, kNow - 5), kNow));
    HotEvent changed = event(1, kNow - 1);
    c.change(changed);
    EXPECT_EQ(layer.reconcile(changed, kNow), c.inserted) << c.name;
    // A refusal leaves even the older copy in place.
    EXPECT_EQ(layer.entry(0)->last_seen_at, c.inserted ? kNow - 1 : kNow - 5) << c.name;
    EXPECT_EQ(layer.size(), 1u) << c.name;
    EXPECT_EQ(layer.generation(), c.inserted ? 3u : 1u) << c.name;
  }
}

TEST(HotLayerTest, TheWindowKeepsItsOldestMillisecondAndNothingOlder) {
  HotLayer layer(4);
  EXPECT_TRUE(layer.reconcile(event(1, kNow - kDay), kNow));
  EXPECT_FALSE(layer.reconcile(event(2, kNow - kDay - 1), kNow));
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow - kDay, 1}}));

  // One millisecond later the first entry is out too, trimmed before the insert.
  const uint64_t before = layer.generation();
  EXPECT_TRUE(layer.reconcile(event(3, kNow), kNow + 1));
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow, 3}}));
  EXPECT_EQ(layer.generation(), before + 2);  // one for the trim, one for the insert
  EXPECT_EQ(layer.bytes(), 8 * 4 + entry_bytes(*layer.entry(0)));
}

TEST(HotLayerTest, AStaleTouchRemovesTheHeldCopy) {
  HotLayer layer(4);
  ASSERT_TRUE(layer.reconcile(event(1, kNow), kNow));
  EXPECT_FALSE(layer.reconcile(event(1, kNow - kDay - 1), kNow));
  EXPECT_EQ(layer.size(), 0u);
}

TEST(HotLayerTest, ANegativeWindowKeepsOnlyTheFuture) {
  HotLayer layer(4, -5);
  EXPECT_TRUE(layer.reconcile(event(1, kNow), kNow));
  EXPECT_FALSE(layer.reconcile(event(2, kNow - 1), kNow));
}

TEST(HotLayerTest, AWindowReachingBeforeTimeItselfKeepsEverything) {
  HotLayer layer(4, kDay);
  EXPECT_TRUE(layer.reconcile(event(1, INT64_MIN), INT64_MIN + 5));
}

TEST(HotLayerTest, CountsSlotsEntriesTextsAndTheSummary) {
  HotEvent labelled = event(1, kNow - 2, "abc");
  labelled.app_bundle_id = "app";
  labelled.window_title = "title";
  labelled.thread_key = "key";
  const uint64_t labelled_bytes = 160 + 7 + 6 + 3 + 3 + 5 + 3;
  HotLayer labels(4);
  ASSERT_TRUE(labels.reconcile(labelled, kNow));
  EXPECT_EQ(labels.bytes(), 32 + labelled_bytes);
  EXPECT_EQ(labels.peak(), 32 + labelled_bytes + kCandidateReserve);
  ASSERT_TRUE(labels.remove(1));
  EXPECT_EQ(labels.bytes(), 32u);
  EXPECT_EQ(labels.peak(), 32 + labelled_bytes + kCandidateReserve);  // the peak stays

  HotLayer layer(4, kDay, budget_for(4, 1));
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 2), kNow));
  ASSERT_TRUE(layer.reconcile(event(2, kNow - 1), kNow));  // evicts id 1
  EXPECT_EQ(layer.bytes(), 32 + entry_bytes(event(0, 0)) + 40);
  layer.clear();
  EXPECT_EQ(layer.bytes(), 32u);
}

TEST(HotLayerTest, ABudgetShortfallEvictsTheLeastRecentlySeenOneByOne) {
  HotLayer layer(8, kDay, budget_for(8, 3));
  ASSERT_TRUE(layer.reconcile(event(7, kNow - 30), kNow));
  ASSERT_TRUE(layer.reconcile(event(4, kNow - 20), kNow));
  ASSERT_TRUE(layer.reconcile(event(9, kNow - 10), kNow));
  EXPECT_FALSE(layer.eviction_summary());

  ASSERT_TRUE(layer.reconcile(event(5, kNow), kNow));
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow - 20, 4}, {kNow - 10, 9}, {kNow, 5}}));
  EXPECT_EQ(layer.eviction_summary(), (EvictionSummary{kNow - 30, kNow - 30, 7, 7, 1}));

  // Costs as much as two entries: two more must go, the least recently seen first.
  const std::string twice(entry_bytes(event(0, 0)) + 4, 'x');
  ASSERT_EQ(entry_bytes(event(1, 0, twice)), 2 * entry_bytes(event(0, 0)));
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 5, twice), kNow));
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow - 5, 1}, {kNow, 5}}));
  EXPECT_EQ(layer.eviction_summary(), (EvictionSummary{kNow - 30, kNow - 10, 4, 9, 3}));
}

TEST(HotLayerTest, AFullTableEvictsTheLeastRecentlySeen) {
  HotLayer layer(2);
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 3), kNow));
  ASSERT_TRUE(layer.reconcile(event(2, kNow - 2), kNow));
  ASSERT_TRUE(layer.reconcile(event(3, kNow - 1), kNow));
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow - 2, 2}, {kNow - 1, 3}}));
  EXPECT_EQ(layer.eviction_summary(), (EvictionSummary{kNow - 3, kNow - 3, 1, 1, 1}));
}

TEST(HotLayerTest, AnEventThatCannotFitEvenAloneEmptiesTheLayerAndIsRefused) {
  HotLayer layer(4, kDay, budget_for(4, 2));
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 2), kNow));
  ASSERT_TRUE(layer.reconcile(event(2, kNow - 1), kNow));
  const uint64_t before = layer.generation();
  EXPECT_FALSE(layer.reconcile(event(3, kNow, std::string(1000, 'x')), kNow));
  EXPECT_EQ(layer.size(), 0u);
  EXPECT_EQ(layer.eviction_summary()->count, 2u);
  EXPECT_EQ(layer.generation(), before + 1);
  EXPECT_FALSE(HotLayer(0).reconcile(event(1, kNow), kNow));
}

// Everything a reader of the layer can see.
struct LayerView {
  std::vector<HotEvent> entries;  // slot by slot
  uint64_t generation = 0;
  uint64_t bytes = 0;
  uint64_t peak = 0;
  std::optional<EvictionSummary> eviction_summary;
  friend bool operator==(const LayerView&, const LayerView&) = default;
};

LayerView view(const HotLayer& layer) {
  LayerView out{{}, layer.generation(), layer.bytes(), layer.peak(), layer.eviction_summary()};
  for (size_t i = 0; i < layer.size(); ++i) out.entries.push_back(*layer.entry(i));
  return out;
}

TEST(HotLayerTest, RetimingAHeldEntryLeavesWhatReconcilingItsRowReadAgainWould) {
  struct Case {
    std::string_view name;
    int64_t last_seen_at;
    int64_t dwell_ms;
    int64_t now;
  };
  // Entry 2 is held, last seen at kNow - 20 with 100 ms of dwell, between 1 and 3.
  const Case cases[] = {
      {"seen again: moves past the newest", kNow + 5, 2'100, kNow + 5},
      {"unchanged times: stays in place", kNow - 20, 100, kNow},
      {"the clock moved on: older entries are trimmed first", kNow + kDay - 15, 300, kNow + kDay - 15},
      {"left behind by the window: dropped", kNow - 20, 300, kNow + kDay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A budget with no room to spare: the entry must fit back without evicting anything.
    HotLayer retimed(8, kDay, budget_for(8, 3));
    HotLayer reread(8, kDay, budget_for(8, 3));
    for (HotLayer* layer : {&retimed, &reread}) {
      ASSERT_TRUE(layer->reconcile(event(1, kNow - 30), kNow));
      HotEvent touched = event(2, kNow - 20);
      touched.dwell_ms = 100;
      ASSERT_TRUE(layer->reconcile(touched, kNow));
      ASSERT_TRUE(layer->reconcile(event(3, kNow - 10), kNow));
    }
    HotEvent row = *reread.entry(1);
    row.last_seen_at = c.last_seen_at;
    row.dwell_ms = c.dwell_ms;
    reread.reconcile(row, c.now);

    EXPECT_TRUE(retimed.retime(2, c.last_seen_at, c.dwell_ms, c.now));
    EXPECT_EQ(view(retimed), view(reread));
  }

  HotLayer layer(4);
  ASSERT_TRUE(layer.reconcile(event(1, kNow), kNow));
  const LayerView before = view(layer);
  EXPECT_FALSE(layer.retime(2, kNow, 0, kNow)) << "an entry it does not hold is the caller's to read";
  EXPECT_EQ(view(layer), before);
}

TEST(HotLayerTest, RemoveFindsAnIdOrChangesNothing) {
  HotLayer layer(4);
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 2), kNow));
  ASSERT_TRUE(layer.reconcile(event(2, kNow - 1), kNow));
  const uint64_t generation = layer.generation();
  const uint64_t bytes = layer.bytes();

  EXPECT_FALSE(layer.remove(3));
  EXPECT_EQ(layer.generation(), generation);
  EXPECT_EQ(layer.bytes(), bytes);

  EXPECT_TRUE(layer.remove(1));
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow - 1, 2}}));
  EXPECT_EQ(layer.generation(), generation + 1);
  EXPECT_EQ(layer.bytes(), bytes - entry_bytes(event(0, 0)));
  EXPECT_FALSE(layer.remove(1));
}

TEST(HotLayerTest, RemoveAtHandsBackTheEventWithoutCountingIt) {
  HotLayer layer(4);
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 2, "one"), kNow));
  ASSERT_TRUE(layer.reconcile(event(2, kNow - 1, "two"), kNow));
  const uint64_t generation = layer.generation();
  const uint64_t bytes = layer.bytes();

  EXPECT_EQ(layer.remove_at(4), std::nullopt);  // beyond the table
  EXPECT_EQ(layer.remove_at(2), std::nullopt);  // an empty slot
  EXPECT_EQ(layer.size(), 2u);
  const auto taken = layer.remove_at(0);
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, event(1, kNow - 2, "one"));
  EXPECT_EQ(order(layer), (std::vector<std::pair<int64_t, int64_t>>{{kNow - 1, 2}}));
  EXPECT_EQ(layer.generation(), generation);
  EXPECT_EQ(layer.bytes(), bytes);
  layer.recount_bytes();
  EXPECT_EQ(layer.bytes(), bytes - entry_bytes(event(1, kNow - 2, "one")));
}

TEST(HotLayerTest, RemoveSinceDropsEveryEntryCapturedAtOrAfterTheTime) {
  struct Case {
    int64_t since;
    size_t removed;
    std::vector<int64_t> left;
  };
  const std::vector<Case> cases = {
      {kNow - 30, 0, {1, 2, 3, 4}},
      {kNow - 45, 1, {1, 2, 3}},
      {kNow - 60, 3, {2}},
      {INT64_MIN, 4, {}},
  };
  for (const auto& c : cases) {
    HotLayer layer(8);
    // ts and last_seen_at differ, so the walk must look at ts.
    for (const auto& [id, ts] : std::vector<std::pair<int64_t, int64_t>>{{1, -50}, {2, -200}, {3, -60}, {4, -40}}) {
      HotEvent held = event(id, kNow - 10 + id);
      held.ts = kNow + ts;
      ASSERT_TRUE(layer.reconcile(held, kNow));
    }
    const uint64_t generation = layer.generation();
    EXPECT_EQ(layer.remove_since(c.since), c.removed) << c.since;
    std::vector<int64_t> left;
    for (size_t i = 0; i < layer.size(); ++i) left.push_back(layer.entry(i)->id);
    EXPECT_EQ(left, c.left) << c.since;
    EXPECT_EQ(layer.generation(), generation + (c.removed > 0 ? 1 : 0)) << c.since;
    EXPECT_EQ(layer.bytes(), 64 + c.left.size() * entry_bytes(event(0, 0))) << c.since;
  }
}

TEST(HotLayerTest, ClearEmptiesTheLayerAndForgetsEvictions) {
  HotLayer layer(1);
  ASSERT_TRUE(layer.reconcile(event(1, kNow - 1), kNow));
  ASSERT_TRUE(layer.reconcile(event(2, kNow), kNow));
  ASSERT_TRUE(layer.eviction_summary());
  const uint64_t generation = layer.generation();
  layer.clear();
  EXPECT_EQ(layer.size(), 0u);
  EXPECT_FALSE(layer.eviction_summary());
  EXPECT_EQ(layer.generation(), generation + 1);
  EXPECT_EQ(layer.bytes(), 8u);
  EXPECT_FALSE(layer.remove(2));
  // Usable again, from an empty table.
  EXPECT_TRUE(layer.reconcile(event(2, kNow), kNow));
}

// Inserts, touches and removals at every position of a table that wraps
// around; after each step the slots must match a plain sorted list.
TEST(HotLayerTest, StaysSortedThroughAnyMixOfChanges) {
  constexpr size_t kSlots = 16;
  HotLayer layer(kSlots);
  std::vector<std::pair<int64_t, int64_t>> expected;
  uint64_t state = 12345;
  const auto next = [&](uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  for (int step = 0; step < 3000; ++step) {
    const auto id = static_cast<int64_t>(next(24));
    const auto held = std::ranges::find_if(expected, [&](const auto& entry) { return entry.second == id; });
    if (next(4) == 0) {
      EXPECT_EQ(layer.remove(id), held != expected.end());
      if (held != expected.end()) expected.erase(held);
    } else {
      const int64_t last_seen = kNow - static_cast<int64_t>(next(10));
      if (held != expected.end()) expected.erase(held);
      if (expected.size() == kSlots) expected.erase(expected.begin());  // evicted before the insert
      expected.insert(std::ranges::upper_bound(expected, std::pair(last_seen, id)), std::pair(last_seen, id));
      EXPECT_TRUE(layer.reconcile(event(id, last_seen), kNow));
    }
    ASSERT_EQ(order(layer), expected) << "step " << step;
  }
}

}  // namespace
}  // namespace ombrix_memory::hot
