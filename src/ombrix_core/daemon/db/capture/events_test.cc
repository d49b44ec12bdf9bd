#include "ombrix_core/daemon/db/capture/events.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_core/daemon/db/capture/test_capture_memory.h"
#include "ombrix_memory/event_log/content_hash.h"

namespace ombrix_core::daemon::db::capture {
namespace {

using ombrix_memory::event_log::content_hash;
using ombrix_memory::event_log::HashedBody;
using ombrix_memory::testing::scalar_text;

// 26 distinct letters: 25 character pairs. One character more shares all 25
// pairs of 26 (similarity 50/51, 0.9804); the same with one letter fewer
// shares 24 of 25 (48/49, 0.9796), just under the collapse threshold.
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kLettersPlus = "abcdefghijklmnopqrstuvwxyz0";
constexpr std::string_view kShort = "abcdefghijklmnopqrstuvwxy";
constexpr std::string_view kShortPlus = "abcdefghijklmnopqrstuvwxy0";

class CaptureEventsTest : public CaptureMemoryTest {
 protected:
  CapturedEvent event(std::string_view source, std::string_view content, int64_t ts, int64_t dwell_ms) {
    hashes_.push_back(content_hash(content));
    return CapturedEvent{.ts = ts,
                         .source = source,
                         .kind = "text",
                         .app_bundle_id = "com.example.mail",
                         .window_title = "Inbox",
                         .content = content,
                         .content_hash = hashes_.back(),
                         .dwell_ms = dwell_ms,
                         .display_id = std::nullopt,
                         .window_bounds = std::nullopt};
  }

  // Everything a reader of the hot layer sees but its generation.
  struct LayerView {
    std::vector<ombrix_memory::hot::HotEvent> entries;  // slot by slot
    uint64_t bytes = 0;
    std::optional<ombrix_memory::hot::EvictionSummary> eviction_summary;
    friend bool operator==(const LayerView&, const LayerView&) = default;
  };
  LayerView layer_view() {
    auto layer = hot::keeper(handle_).layer().lock();
    LayerView out{{}, layer.get().bytes(), layer.get().eviction_summary()};
    for (size_t i = 0; i < layer.get().size(); ++i) out.entries.push_back(*layer.get().entry(i));
    return out;
  }
  // The layer once the row of `id` is read again and reconciled, as every touch used to do.
  LayerView layer_after_reading_again(int64_t id) {
    {
      auto connection = handle_.connection()->lock();
      hot::keeper(handle_).reconcile_in(connection.get(), id);
    }
    return layer_view();
  }

  std::deque<std::string> hashes_;  // the events borrow their hashes
};

TEST_F(CaptureEventsTest, ARepeatTouchesItsRowOnTheSameDayAndScreenSourcesStartAFreshRowEachDay) {
  struct Case {
    std::string_view source;
    int64_t second_after_ms;
    bool touched;
  };
  const Case cases[] = {
      {"capture", 60'000, true},       {"capture", kDayMs, false},   {"screen_ocr", 60'000, true},
      {"screen_ocr", kDayMs, false},   {"screen_text", kDayMs, false}, {"chat_note", kDayMs, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " after " + std::to_string(c.second_after_ms) + " ms");
    const std::string content = "Quarterly numbers for " + std::string(c.source) + std::to_string(c.second_after_ms);
    now_ = kNoon + c.second_after_ms;
    auto first = try_capture(handle_, event(c.source, content, kNoon, 500));
    auto second = try_capture(handle_, event(c.source, content, kNoon + c.second_after_ms, 700));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->touched);
    EXPECT_EQ(second->touched, c.touched);
    EXPECT_EQ(second->id == first->id, c.touched);
    if (c.touched) {
      EXPECT_EQ(column("dwell_ms", first->id), 1'200);
      EXPECT_EQ(column("last_seen_at", first->id), kNoon + c.second_after_ms);
    }
    // The hot layer holds the row as it now stands, touch or insert.
    auto hot = hot_copy(second->id);
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->dwell_ms, column("dwell_ms", second->id));
    EXPECT_EQ(hot->last_seen_at, column("last_seen_at", second->id));
  }
  EXPECT_EQ(handle_.health().faults_total(), 0u);
}

TEST_F(CaptureEventsTest, AFailedWriteStoresNothingAndIsNotedUnderCaptureWithoutItsDetail) {
  refuse("INSERT");
  ::testing::internal::CaptureStderr();
  auto written = try_capture(handle_, event("capture", "private draft", kNoon, 100));
  const std::string log = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(written);
  EXPECT_EQ(count(), 0);
  EXPECT_EQ(log, "[memory] capture failed: constraint\n");
  EXPECT_EQ(handle_.health().faults_total(), 1u);
}

TEST(CollapsedCaptureHash, TakesTheHashOfTheMostSimilarRecentBodyAtOrAboveTheThreshold) {
  const std::string stripped_hash = content_hash(kLetters);
  struct Case {
    std::string_view name;
    std::string text;
    std::vector<HashedBody> bodies;  // newest first
    std::string expected;
  };
  const Case cases[] = {
      {"one character more than a 26-letter body (0.9804)", std::string(kLettersPlus), {{"h-body", std::string(kLetters)}},
       "h-body"},
      {"one character more than a 25-letter body (0.9796)", std::string(kShortPlus), {{"h-body", std::string(kShort)}},
       content_hash(kShortPlus)},
      {"equal best similarity: the newer body", std::string(kLettersPlus),
       {{"h-newer", std::string(kLetters)}, {"h-older", std::string(kLetters)}}, "h-newer"},
      {"a closer older body beats a newer one over the threshold", std::string(kLettersPlus),
       {{"h-newer", std::string(kLetters)}, {"h-older", std::string(kLettersPlus)}}, "h-older"},
      {"case and spacing alone are the same text", "  ABCDEFGHIJ\t klm  ", {{"h-body", "abcdefghij klm"}}, "h-body"},
      {"hidden characters are compared and hashed without them", "abcdefghijklm\u200Bnopqrstuvwxyz", {}, stripped_hash},
      {"no recent body", std::string(kLetters), {}, stripped_hash},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(collapsed_capture_hash(c.text, c.bodies), c.expected) << c.name;
  }
}

TEST_F(CaptureEventsTest, ACollapsedTextTouchesTheNearlyEqualRowOfItsOwnApplicationOnly) {
  auto body = capture_collapsed(handle_, event("screen_ocr", kLetters, kNoon, 0));
  auto near_repeat = capture_collapsed(handle_, event("screen_ocr", kLettersPlus, kNoon + 1'000, 400));
  CapturedEvent elsewhere = event("screen_ocr", kLettersPlus, kNoon + 2'000, 0);
  elsewhere.app_bundle_id = "com.example.browser";
  auto other_app = capture_collapsed(handle_, elsewhere);
  auto short_body = capture_collapsed(handle_, event("screen_ocr", kShort, kNoon + 3'000, 0));
  auto short_near = capture_collapsed(handle_, event("screen_ocr", kShortPlus, kNoon + 4'000, 0));
  ASSERT_TRUE(body && near_repeat && other_app && short_body && short_near);

  EXPECT_TRUE(near_repeat->touched);
  EXPECT_EQ(near_repeat->id, body->id);
  EXPECT_EQ(column("dwell_ms", body->id), 400);
  EXPECT_EQ(scalar_text(db_, "SELECT content FROM event_log WHERE id = ?1", body->id), kLetters)
      << "a touch keeps the first text";
  EXPECT_FALSE(other_app->touched);
  EXPECT_FALSE(short_near->touched) << "0.9796 is under the threshold";
  EXPECT_EQ(count(), 4);
}

TEST_F(CaptureEventsTest, ATouchAddsDwellAndMovesLastSeenForwardOnly) {
  auto written = try_capture(handle_, event("capture", "standup notes", kNoon, 1'000));
  ASSERT_TRUE(written);
  struct Case {
    std::string_view name;
    int64_t now;
    int64_t dwell_ms;
    int64_t dwell_after;
    int64_t last_seen_after;
  };
  const Case cases[] = {
      {"nothing new: unchanged", kNoon, 0, 1'000, kNoon},
      {"later, no dwell: last seen moves", kNoon + 5'000, 0, 1'000, kNoon + 5'000},
      {"earlier, with dwell: dwell grows, last seen stays", kNoon + 1'000, 250, 1'250, kNoon + 5'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    now_ = c.now;
    EXPECT_TRUE(touch_capture_event(handle_, written->id, c.dwell_ms));
    EXPECT_EQ(column("dwell_ms", written->id), c.dwell_after);
    EXPECT_EQ(column("last_seen_at", written->id), c.last_seen_after);
    auto hot = hot_copy(written->id);
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->dwell_ms, c.dwell_after);
    EXPECT_EQ(hot->last_seen_at, c.last_seen_after);
  }
  EXPECT_FALSE(touch_capture_event(handle_, written->id + 100, 500));
  EXPECT_EQ(handle_.health().faults_total(), 0u) << "a missing event is no fault";

  refuse("UPDATE");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(touch_capture_event(handle_, written->id, 500));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[memory] capture.touch failed: constraint\n");
  EXPECT_EQ(column("dwell_ms", written->id), 1'250);
}

TEST_F(CaptureEventsTest, AfterATouchTheHotLayerIsWhatReadingTheRowAgainWouldLeave) {
  auto first = try_capture(handle_, event("capture", "standup notes", kNoon, 1'000));
  auto second = try_capture(handle_, event("capture", "review comments", kNoon + 1'000, 1'000));
  auto third = try_capture(handle_, event("capture", "release checklist", kNoon + 2'000, 1'000));
  auto old = try_capture(handle_, event("capture", "last week's plan", kNoon - 2 * kDayMs, 1'000));
  ASSERT_TRUE(first && second && third && old);
  ASSERT_FALSE(hot_copy(old->id)) << "older than the layer's window";

  struct Case {
    std::string_view name;
    int64_t now;
    std::function<bool()> touch;
    int64_t id;
  };
  const Case cases[] = {
      {"a repeated capture touches the oldest row", kNoon + 5'000,
       [&] { return try_capture(handle_, event("capture", "standup notes", kNoon + 5'000, 300)).has_value(); },
       first->id},
      {"the poller's touch moves a row to the newest end", kNoon + 6'000,
       [&] { return touch_capture_event(handle_, second->id, 200); }, second->id},
      {"a touch that changes nothing", kNoon + 1'000, [&] { return touch_capture_event(handle_, third->id, 0); },
       third->id},
      {"a row the layer does not hold comes in", kNoon + 7'000,
       [&] { return touch_capture_event(handle_, old->id, 100); }, old->id},
      {"times another connection changed are taken from the row", kNoon + 8'000,
       [&] {
         ombrix_memory::testing::run(db_, "UPDATE event_log SET dwell_ms = dwell_ms + 5000 WHERE id = ?1", third->id);
         return touch_capture_event(handle_, third->id, 0);
       },
       third->id},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    now_ = c.now;
    ASSERT_TRUE(c.touch());
    auto hot = hot_copy(c.id);
    ASSERT_TRUE(hot);
    EXPECT_EQ(hot->dwell_ms, column("dwell_ms", c.id));
    EXPECT_EQ(hot->last_seen_at, column("last_seen_at", c.id));
    const LayerView touched = layer_view();
    EXPECT_EQ(touched, layer_after_reading_again(c.id));
  }
  EXPECT_EQ(handle_.health().faults_total(), 0u);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::capture
