#include "ombrix_memory/screen_frames/store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/screen_frames/test_fixture.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::screen_frames {
namespace {

using testing_support::FrameMemory;
using testing_support::TestFrame;
using ombrix_memory::testing::run;

using FrameStore = FrameMemory;

TEST_F(FrameStore, ReadsBackWhatWasStoredWithTheTextsOfItsEvents) {
  const int64_t ocr = add_event("screen_ocr", "recognised invoice text");
  const int64_t ax = add_event("capture", "accessibility invoice text");
  const int64_t id = add_frame({.created_at_ms = 4'000, .event_id = ocr, .accessibility_event_id = ax, .size = 123,
                                .focus = FocusRect{10, 20, 300, 200}});

  auto record = get_by_id(db_, id);
  ASSERT_TRUE(record) << record.error().to_string();
  ASSERT_TRUE(record->has_value());
  const FrameSummary& frame = (*record)->summary;
  EXPECT_EQ(frame.id, id);
  EXPECT_EQ(frame.created_at_ms, 4'000);
  EXPECT_EQ(frame.event_id, ocr);
  EXPECT_EQ(frame.accessibility_event_id, ax);
  EXPECT_EQ(frame.app_bundle_id, "com.example.editor");
  EXPECT_EQ(frame.window_title, "Window");
  EXPECT_EQ(frame.display_id, 1);
  EXPECT_EQ(frame.width, 1280u);
  EXPECT_EQ(frame.height, 800u);
  EXPECT_EQ(frame.byte_len, 123u);
  EXPECT_EQ(frame.ocr_text, "recognised invoice text");
  EXPECT_EQ(frame.source, "screen_ocr");
  EXPECT_EQ(frame.accessibility_text, "accessibility invoice text");
  EXPECT_EQ(frame.focus, (FocusRect{10, 20, 300, 200}));
  EXPECT_EQ((*record)->bytes, std::vector<uint8_t>(123, 0xFF));
  EXPECT_EQ(ombrix_memory::testing::scalar_text(db_, "SELECT mime FROM screen_frames WHERE id = ?1", id), "image/jpeg");

  auto summary = get_summary_by_id(db_, id);
  ASSERT_TRUE(summary && summary->has_value());
  EXPECT_EQ((*summary)->ocr_text, frame.ocr_text);
  EXPECT_EQ((*summary)->focus, frame.focus);
}

TEST_F(FrameStore, AFrameWithoutEventsReadsEmptyTextsAndTheAutomaticSource) {
  const int64_t id = add_frame({.app = std::nullopt});
  auto summary = get_summary_by_id(db_, id);
  ASSERT_TRUE(summary && summary->has_value());
  EXPECT_EQ((*summary)->app_bundle_id, std::nullopt);
  EXPECT_EQ((*summary)->ocr_text, "");
  EXPECT_EQ((*summary)->source, "screen_ocr");
  EXPECT_EQ((*summary)->accessibility_text, "");
  EXPECT_EQ((*summary)->focus, std::nullopt);

  auto missing = get_by_id(db_, id + 1);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());
}

TEST_F(FrameStore, FocusIsPresentOnlyWhenAllFourValuesAreAndSizesOutOfRangeReadAsZero) {
  const int64_t partial = add_frame({.focus = FocusRect{10, 20, 300, 200}});
  run(db_, "UPDATE screen_frames SET focus_x = NULL WHERE id = ?1", partial);
  const int64_t odd = add_frame({.focus = FocusRect{1, 2, 3, 4}});
  run(db_, "UPDATE screen_frames SET width = -1, height = 4294967296, focus_y = 4294967295, focus_width = -5 WHERE id = ?1",
      odd);

  auto read_partial = get_summary_by_id(db_, partial);
  ASSERT_TRUE(read_partial && read_partial->has_value());
  EXPECT_EQ((*read_partial)->focus, std::nullopt);
  auto read_odd = get_summary_by_id(db_, odd);
  ASSERT_TRUE(read_odd && read_odd->has_value());
  EXPECT_EQ((*read_odd)->width, 0u);
  EXPECT_EQ((*read_odd)->height, 0u);
  EXPECT_EQ((*read_odd)->focus, (FocusRect{1, 4294967295u, 0, 4}));
}

struct VisibilityCase {
  std::optional<std::string> app;
  bool visible;
};

TEST_F(FrameStore, FramesOfThisProgramAreHiddenFromEveryReadButCounted) {
  const VisibilityCase cases[] = {
      {std::nullopt, true},
      {"com.example.editor", true},
      {"com.tavrel.ombrixaix", true},
      {"ombrix.helper", true},
      {"com.tavrel.ombrixai", false},
      {"COM.Tavrel.OmbrixAI.helper", false},
      {"dev.ombrix.quiln", false},
      {"dev.ombrix.quiln.panel", false},
      {"ombrixai", false},
      {"Ombrix", false},
      {"ombrix-desktop-quiln", false},
      {"", false},
  };
  int64_t hidden_count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.app.value_or("<null>"));
    const int64_t ocr = add_event("screen_ocr", "text");
    const int64_t id = add_frame({.created_at_ms = 5'000, .event_id = ocr, .app = c.app, .size = 10});
    if (!c.visible) ++hidden_count;
    auto record = get_by_id(db_, id);
    auto summary = get_summary_by_id(db_, id);
    auto listed = list_in_range(db_, 5'000, 5'000, 100);
    const int64_t event_ids[] = {ocr};
    auto linked = frame_ids_for_events(db_, event_ids);
    ASSERT_TRUE(record && summary && listed && linked);
    EXPECT_EQ(record->has_value(), c.visible);
    EXPECT_EQ(summary->has_value(), c.visible);
    EXPECT_EQ(std::ranges::count(*listed, id, &FrameSummary::id), c.visible ? 1 : 0);
    EXPECT_EQ(linked->contains(ocr), c.visible);
  }
  const auto n = static_cast<int64_t>(std::size(cases));
  EXPECT_EQ(stats(db_), (FrameStats{n, 5'000, 10 * n}));
  EXPECT_EQ(hidden_self_stats(db_), (FrameStats{hidden_count, 5'000, 10 * hidden_count}));
  EXPECT_EQ(bytes_in_range(db_, 5'000, 5'000), 10 * n);
}

TEST_F(FrameStore, StatsCountEveryFrameFromTheSizeTable) {
  EXPECT_EQ(stats(db_), (FrameStats{0, std::nullopt, 0}));
  EXPECT_EQ(hidden_self_stats(db_), (FrameStats{0, std::nullopt, 0}));
  EXPECT_EQ(bytes_in_range(db_, 0, 100), 0);

  add_frame({.created_at_ms = 5, .size = 100});
  const int64_t later = add_frame({.created_at_ms = 3, .size = 250});
  EXPECT_EQ(stats(db_), (FrameStats{2, 3, 350}));
  EXPECT_EQ(bytes_in_range(db_, 3, 4), 250);
  EXPECT_EQ(bytes_in_range(db_, 3, 5), 350);

  run(db_, "DELETE FROM screen_frames WHERE id = ?1", later);
  EXPECT_EQ(stats(db_), (FrameStats{1, 5, 100}));
}

TEST_F(FrameStore, ListsTheWindowInclusiveNewestFirstUpToTheLimit) {
  add_frame({.created_at_ms = 99});
  const int64_t first = add_frame({.created_at_ms = 100});
  const int64_t middle = add_frame({.created_at_ms = 150});
  const int64_t last = add_frame({.created_at_ms = 200});
  add_frame({.created_at_ms = 201});

  auto all = list_in_range(db_, 100, 200, 10);
  ASSERT_TRUE(all);
  std::vector<int64_t> ids;
  for (const auto& frame : *all) ids.push_back(frame.id);
  EXPECT_EQ(ids, (std::vector<int64_t>{last, middle, first}));

  auto two = list_in_range(db_, 100, 200, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->size(), 2u);
}

TEST_F(FrameStore, EachEventMapsToTheHighestVisibleFrameLinkingIt) {
  const int64_t shared = add_event("screen_ocr", "a");
  const int64_t ocr_then_ax = add_event("screen_ocr", "b");
  const int64_t only_own = add_event("screen_ocr", "c");
  const int64_t unlinked = add_event("screen_ocr", "d");
  add_frame({.event_id = shared});
  const int64_t higher = add_frame({.event_id = shared});
  add_frame({.event_id = ocr_then_ax});
  const int64_t by_accessibility = add_frame({.accessibility_event_id = ocr_then_ax});
  add_frame({.event_id = only_own, .app = "ombrix"});

  const int64_t asked[] = {shared, ocr_then_ax, only_own, unlinked};
  auto frames = frame_ids_for_events(db_, asked);
  ASSERT_TRUE(frames) << frames.error().to_string();
  EXPECT_EQ(*frames, (std::unordered_map<int64_t, int64_t>{{shared, higher}, {ocr_then_ax, by_accessibility}}));

  auto none = frame_ids_for_events(db_, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(FrameStore, LinksOcrEventOnlyOnceAndReplacesTheScreenTextLink) {
  const int64_t first = add_event("screen_ocr", "a");
  const int64_t second = add_event("screen_ocr", "b");
  const int64_t id = add_frame({});

  EXPECT_EQ(link_ocr_event(db_, id, first), true);
  EXPECT_EQ(link_ocr_event(db_, id, second), false);
  EXPECT_EQ(ombrix_memory::testing::scalar_int(db_, "SELECT event_id FROM screen_frames WHERE id = ?1", id), first);

  EXPECT_EQ(link_screen_text(db_, id, first), true);
  EXPECT_EQ(link_screen_text(db_, id, second), true);
  EXPECT_EQ(ombrix_memory::testing::scalar_int(db_, "SELECT screen_text_event_id FROM screen_frames WHERE id = ?1", id),
            second);

  EXPECT_EQ(link_screen_text(db_, id + 1, first), false);
  EXPECT_EQ(link_ocr_event(db_, id + 1, first), false);
}

}  // namespace
}  // namespace ombrix_memory::screen_frames
