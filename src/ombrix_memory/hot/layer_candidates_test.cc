#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_memory/hot/layer.h"

namespace ombrix_memory::hot {
namespace {

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kDay = 86'400'000;

HotEvent event(int64_t id, int64_t ts, std::string source, std::string content) {
  HotEvent made;
  made.id = id;
  made.ts = ts;
  made.last_seen_at = kNow - 1000 + id;
  made.source = std::move(source);
  made.kind = "screen";
  made.content_chars = static_cast<int64_t>(content.size());
  made.content = std::move(content);
  return made;
}

HotEvent turn(int64_t id, int64_t ts, std::string thread_key, std::string content = "turn") {
  HotEvent made = event(id, ts, "ai_session", std::move(content));
  made.thread_key = std::move(thread_key);
  return made;
}

HotLayer filled(const std::vector<HotEvent>& events) {
  HotLayer layer(64);
  for (const auto& held : events) EXPECT_TRUE(layer.reconcile(held, kNow)) << held.id;
  return layer;
}

TEST(HotThreadCandidatesTest, KeepsTheNewestTurnsOfTheThread) {
  HotLayer layer = filled({
      turn(1, kNow - 500, "t", "first"),
      turn(2, kNow - 400, "t", "second"),
      turn(3, kNow - 300, "other"),
      turn(4, kNow - 400, "t", "tied, higher id"),
      turn(5, kNow - 100, "t", "newest"),
      turn(6, kNow - 50, "t-longer"),
      event(7, kNow - 10, "capture", "no key"),
  });
  const auto candidates = layer.thread_candidates(kNow, "t", 3, 800);
  ASSERT_TRUE(candidates);
  EXPECT_EQ(candidates->ids, (std::vector<int64_t>{5, 4, 2}));
  EXPECT_EQ(candidates->items, (std::vector<HotThreadItem>{{2, kNow - 400, "second"},
                                                            {4, kNow - 400, "tied, higher id"},
                                                            {5, kNow - 100, "newest"}}));
  EXPECT_FALSE(candidates->incomplete);
  EXPECT_EQ(candidates->generation, layer.generation());
}

TEST(HotThreadCandidatesTest, AnswersNothingOutsideItsLimits) {
  struct Case {
    std::string name;
    size_t limit;
    std::string key;
    bool answers;
  };
  const std::vector<Case> cases = {
      {"limit 128", 128, "t", true},
      {"limit 129", 129, "t", false},
      {"limit 0", 0, "t", true},
      {"key of 16384 bytes", 12, std::string(16384, 'k'), true},
      {"key of 16385 bytes", 12, std::string(16385, 'k'), false},
  };
  for (const auto& c : cases) {
    HotLayer layer = filled({turn(1, kNow, "t")});
    const auto candidates = layer.thread_candidates(kNow, c.key, c.limit, 800);
    EXPECT_EQ(candidates.has_value(), c.answers) << c.name;
    if (candidates && c.limit == 0) {
      EXPECT_TRUE(candidates->ids.empty()) << c.name;
    }
  }
}

TEST(HotThreadCandidatesTest, CutsHeadsAndTellsWhenTheLayerHoldsTooLittle) {
  struct Case {
    std::string name;
    std::string content;
    bool truncated;
    size_t max_chars;
    std::string head;
    bool incomplete;
  };
  const std::vector<Case> cases = {
      {"whole content", "hello world", false, 800, "hello world", false},
      {"cut by the head", "hello world", false, 6, "hello\u2026", false},
      {"no characters means one", "hello", false, 0, "h\u2026", false},
      {"cut content shorter than asked", "hello", true, 800, "hello", true},
      {"cut content long enough", "hello world", true, 5, "hello\u2026", false},
      {"cut content of exactly the head", "hello", true, 5, "hello", false},
  };
  for (const auto& c : cases) {
    HotEvent held = turn(1, kNow, "t", c.content);
    held.content_truncated = c.truncated;
    HotLayer layer = filled({held});
    const auto candidates = layer.thread_candidates(kNow, "t", 12, c.max_chars);
    ASSERT_TRUE(candidates) << c.name;
    ASSERT_EQ(candidates->items.size(), 1u) << c.name;
    EXPECT_EQ(candidates->items[0].head, c.head) << c.name;
    EXPECT_EQ(candidates->incomplete, c.incomplete) << c.name;
  }
}

TEST(HotThreadCandidatesTest, LeavesOutCutKeysAndTurnsOlderThanTheWindow) {
  HotEvent cut = turn(1, kNow, "t");
  cut.thread_key_truncated = true;
  HotEvent old = turn(2, kNow, "t");
  old.last_seen_at = kNow - kDay;
  HotLayer layer = filled({cut, old, turn(3, kNow - 1, "t")});
  const uint64_t generation = layer.generation();

  const auto candidates = layer.thread_candidates(kNow + 1, "t", 12, 800);
  ASSERT_TRUE(candidates);
  EXPECT_EQ(candidates->ids, (std::vector<int64_t>{3}));
  EXPECT_EQ(layer.size(), 2u);  // the old turn was trimmed
  EXPECT_EQ(candidates->generation, generation + 1);
}

TEST(HotThreadCandidatesTest, AnswersEmptyListsWhenNothingMatches) {
  HotLayer layer = filled({turn(1, kNow, "t")});
  const auto candidates = layer.thread_candidates(kNow, "u", 12, 800);
  ASSERT_TRUE(candidates);
  EXPECT_TRUE(candidates->ids.empty());
  EXPECT_TRUE(candidates->items.empty());
  EXPECT_FALSE(candidates->incomplete);
}

TEST(HotCandidateSetTest, OnlyOneSetLivesAtATime) {
  HotLayer layer = filled({turn(1, kNow, "t"), event(2, kNow, "capture", "c")});
  const std::vector<std::string_view> sources = {"capture"};
  {
    const auto first = layer.thread_candidates(kNow, "t", 12, 800);
    ASSERT_TRUE(first);
    EXPECT_FALSE(layer.thread_candidates(kNow, "t", 12, 800));
    EXPECT_FALSE(layer.context_candidates(kNow, sources, 4, 320));
  }
  {
    auto context = layer.context_candidates(kNow, sources, 4, 320);
    ASSERT_TRUE(context);
    EXPECT_FALSE(layer.thread_candidates(kNow, "t", 12, 800));
    // Moving a set keeps the flag held; turning it into candidates releases it.
    HotContextCandidates moved = std::move(*context);
    context.reset();
    EXPECT_FALSE(layer.thread_candidates(kNow, "t", 12, 800));
    const auto previews = std::move(moved).into_candidates();
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_TRUE(layer.thread_candidates(kNow, "t", 12, 800));
  }
  // A query refused for its limits leaves the flag free.
  EXPECT_FALSE(layer.thread_candidates(kNow, "t", 129, 800));
  EXPECT_TRUE(layer.thread_candidates(kNow, "t", 12, 800));
}

TEST(HotContextCandidatesTest, PicksTheHighestIdsPerSourceInRequestOrder) {
  HotLayer layer = filled({
      event(1, kNow - 10, "capture", "one"),
      event(2, kNow - 90, "gmail", "two"),
      event(3, kNow - 20, "capture", "three"),
      event(4, kNow - 30, "capture", "four"),
      event(5, kNow - 40, "meeting", "five"),
      event(6, kNow - 50, "gmail", "six"),
  });
  const std::vector<std::string_view> sources = {"gmail", "capture", "gcal"};
  const auto candidates = layer.context_candidates(kNow, sources, 2, 320);
  ASSERT_TRUE(candidates);
  EXPECT_EQ(candidates->per_source, (std::vector<HotSourceIds>{{"gmail", {6, 2}}, {"capture", {4, 3}}, {"gcal", {}}}));
  std::vector<int64_t> preview_ids;
  for (const auto& preview : candidates->previews) preview_ids.push_back(preview.id);
  EXPECT_EQ(preview_ids, (std::vector<int64_t>{6, 2, 4, 3}));
  EXPECT_EQ(candidates->generation, layer.generation());
}

TEST(HotContextCandidatesTest, CopiesThePreviewAndTellsWhenTheDatabaseMustComplete) {
  struct Case {
    std::string name;
    void (*change)(HotEvent&);
    size_t max_chars;
    std::string head;
    bool needs_database;
  };
  const std::vector<Case> cases = {
      {"whole", [](HotEvent&) {}, 320, "hello world", false},
      {"cut by the head, no ellipsis", [](HotEvent&) {}, 5, "hello", false},
      {"no characters means one", [](HotEvent&) {}, 0, "h", false},
      {"cut content shorter than asked", [](HotEvent& e) { e.content_truncated = true; }, 320, "hello world", true},
      {"cut content long enough", [](HotEvent& e) { e.content_truncated = true; }, 11, "hello world", false},
      {"cut app", [](HotEvent& e) { e.app_bundle_id_truncated = true; }, 320, "hello world", true},
      {"cut title", [](HotEvent& e) { e.window_title_truncated = true; }, 320, "hello world", true},
      {"cut thread key", [](HotEvent& e) { e.thread_key_truncated = true; }, 320, "hello world", false},
  };
  for (const auto& c : cases) {
    HotEvent held = event(4, kNow - 5, "capture", "hello world");
    held.display_id = 2;
    held.app_bundle_id = "com.app";
    held.window_title = "Title";
    held.dwell_ms = 900;
    held.content_chars = 20;
    c.change(held);
    HotLayer layer = filled({held});
    const std::vector<std::string_view> sources = {"capture"};
    const auto candidates = layer.context_candidates(kNow, sources, 4, c.max_chars);
    ASSERT_TRUE(candidates) << c.name;
    const HotPreviewCandidate expected{.display_id = 2,
                                       .head = c.head,
                                       .app_bundle_id = "com.app",
                                       .window_title = "Title",
                                       .id = 4,
                                       .ts = kNow - 5,
                                       .content_chars = 20,
                                       .dwell_ms = 900,
                                       .source = "capture",
                                       .needs_database = c.needs_database};
    EXPECT_EQ(candidates->previews, std::vector<HotPreviewCandidate>{expected}) << c.name;
  }
}

TEST(HotContextCandidatesTest, NeverMatchesACutSource) {
  HotEvent cut = event(1, kNow, "capture", "c");
  cut.source_truncated = true;
  HotLayer layer(4);
  ASSERT_FALSE(layer.reconcile(cut, kNow));  // refused on the way in already
  ASSERT_TRUE(layer.reconcile(event(2, kNow, "capture", "c"), kNow));
  const std::vector<std::string_view> sources = {"capture"};
  const auto candidates = layer.context_candidates(kNow, sources, 4, 320);
  ASSERT_TRUE(candidates);
  EXPECT_EQ(candidates->per_source[0].ids, (std::vector<int64_t>{2}));
}

TEST(HotContextCandidatesTest, AnswersNothingOutsideItsLimits) {
  const std::string long_name(4097, 's');
  const std::string longest_name(4096, 's');
  struct Case {
    std::string name;
    std::vector<std::string_view> sources;
    size_t limit;
    bool answers;
  };
  const std::vector<Case> cases = {
      {"8 sources of 16", {"a", "b", "c", "d", "e", "f", "g", "h"}, 16, true},
      {"9 sources", {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, 1, false},
      {"8 sources of 17", {"a", "b", "c", "d", "e", "f", "g", "h"}, 17, false},
      {"1 source of 128", {"a"}, 128, true},
      {"1 source of 129", {"a"}, 129, false},
      {"a name of 4096 bytes", {longest_name}, 4, true},
      {"a name of 4097 bytes", {long_name}, 4, false},
      {"no sources", {}, 4, true},
      {"a count that overflows", {"a", "b"}, SIZE_MAX, false},
      {"no sources, an estimate that overflows", {}, SIZE_MAX, false},
  };
  for (const auto& c : cases) {
    HotLayer layer = filled({event(1, kNow, "a", "x")});
    for (const size_t max_chars : {size_t{0}, size_t{320}, SIZE_MAX}) {
      const auto candidates = layer.context_candidates(kNow, c.sources, c.limit, max_chars);
      EXPECT_EQ(candidates.has_value(), c.answers) << c.name << " / " << max_chars;
    }
  }
}

}  // namespace
}  // namespace ombrix_memory::hot
