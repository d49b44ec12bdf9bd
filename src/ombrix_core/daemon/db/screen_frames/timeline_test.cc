#include "ombrix_core/daemon/db/screen_frames/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ombrix_core/daemon/db/screen_frames/stats.h"
#include "ombrix_core/daemon/db/screen_frames/test_fixture.h"

namespace ombrix_core::daemon::db::screen_frames {
namespace {

using ombrix_memory::testing::run;
using testing_support::kDayMs;
using testing_support::kNow;

std::vector<int64_t> ids(const std::vector<FrameSummary>& frames) {
  std::vector<int64_t> out;
  for (const FrameSummary& frame : frames) out.push_back(frame.id);
  return out;
}

// Ascending: which frames were found, not how they ranked.
std::vector<int64_t> ids(const std::vector<FrameRecallHit>& hits) {
  std::vector<int64_t> out;
  for (const FrameRecallHit& hit : hits) out.push_back(hit.frame_id);
  std::ranges::sort(out);
  return out;
}

class FrameTimeline : public testing_support::FrameHandleTest {};

TEST_F(FrameTimeline, PagesCountsAndApplicationsServeTheVisibleFramesOfTheRange) {
  const int64_t invoice = add_event("screen_ocr", "quarterly invoice from acme", kNow);
  const int64_t a = add_frame({.created_at_ms = kNow - 3'000, .event_id = invoice, .app = "com.apple.Safari"});
  const int64_t b = add_frame({.created_at_ms = kNow - 2'000, .app = "com.apple.mail"});
  const int64_t c = add_frame({.created_at_ms = kNow - 1'000, .app = std::nullopt});
  add_frame({.created_at_ms = kNow - 500, .app = "COM.TAVREL.OMBRIXAI"});

  TimelinePageQuery query{.start_ms = kNow - 10'000, .end_ms = kNow, .limit = 2};
  EXPECT_EQ(ids(screen_frame_timeline_page(handle_, query)), (std::vector<int64_t>{c, b}));
  query.cursor = {{kNow - 2'000, b}};
  EXPECT_EQ(ids(screen_frame_timeline_page(handle_, query)), (std::vector<int64_t>{a}));

  const std::vector<std::string> mail{"com.apple.mail"};
  EXPECT_EQ(screen_frame_timeline_count(handle_, "", kNow - 10'000, kNow, {}), 3);
  EXPECT_EQ(screen_frame_timeline_count(handle_, "invoice", kNow - 10'000, kNow, {}), 1);
  EXPECT_EQ(screen_frame_timeline_count(handle_, "", kNow - 10'000, kNow, mail), 1);
  EXPECT_EQ(screen_frame_timeline_apps(handle_, kNow - 10'000, kNow),
            (std::vector<std::string>{"com.apple.mail", "com.apple.Safari"}));
  EXPECT_EQ(ids(screen_frames_in_range(handle_, kNow - 2'500, kNow, 10)), (std::vector<int64_t>{c, b}));
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FrameTimeline, ReadsSentToABrokenRecallReaderAnswerEmptyAndAreNoted) {
  add_frame({.created_at_ms = kNow});
  const Db broken = with_broken_recall_reader();
  const TimelinePageQuery query{.start_ms = 0, .end_ms = kNow, .limit = 10};

  EXPECT_TRUE(screen_frame_timeline_page(broken, query).empty());
  EXPECT_EQ(screen_frame_timeline_count(broken, "", 0, kNow, {}), 0);
  EXPECT_TRUE(screen_frame_timeline_apps(broken, 0, kNow).empty());
  EXPECT_EQ(screen_frame_stats(broken), FrameStats{});
  EXPECT_EQ(faults(), 4u);
  // The range list and the range figures always use the main connection.
  EXPECT_EQ(screen_frames_in_range(broken, 0, kNow, 10).size(), 1u);
  EXPECT_EQ(screen_frames_count_in_range(broken, 0, kNow), 1);
}

TEST_F(FrameTimeline, RecallStaysWithinTheRetentionAndTheSpanTheQuestionNames) {
  const int64_t today_text = add_event("screen_ocr", "budget review notes", kNow - 3'600'000);
  const int64_t yesterday_text = add_event("screen_ocr", "budget draft", kNow - kDayMs);
  const int64_t old_text = add_event("screen_ocr", "budget archive", kNow - 5 * kDayMs);
  const int64_t today = add_frame({.created_at_ms = kNow - 3'600'000, .event_id = today_text});
  const int64_t yesterday = add_frame({.created_at_ms = kNow - kDayMs, .event_id = yesterday_text});
  add_frame({.created_at_ms = kNow - 5 * kDayMs, .event_id = old_text});

  EXPECT_EQ(ids(recall_screen_frames_with_retention(handle_, "budget", 10, 80, 3 * kDayMs)),
            (std::vector<int64_t>{today, yesterday}));
  EXPECT_EQ(ids(recall_screen_frames_with_retention(handle_, "budget yesterday", 10, 80, 3 * kDayMs)),
            (std::vector<int64_t>{yesterday}));
  // A span wholly before the retention cut-off finds nothing.
  EXPECT_TRUE(recall_screen_frames_with_retention(handle_, "budget last week", 10, 80, kDayMs / 2).empty());
  EXPECT_TRUE(recall_screen_frames_with_retention(handle_, "budget", 0, 80, 3 * kDayMs).empty());
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FrameTimeline, StatisticsCountOwnFramesApartAndRangesInclusively) {
  add_frame({.created_at_ms = 1'000, .app = std::nullopt, .size = 10});
  add_frame({.created_at_ms = 2'000, .app = "", .size = 20});
  add_frame({.created_at_ms = 3'000, .app = "COM.TAVREL.OMBRIXAI", .size = 40});

  EXPECT_EQ(screen_frame_stats(handle_), (FrameStats{3, 1'000, 70}));
  EXPECT_EQ(hidden_self_screen_frame_stats(handle_), (FrameStats{2, 2'000, 60}));
  EXPECT_EQ(screen_frame_bytes_in_range(handle_, 1'000, 2'000), 30);
  EXPECT_EQ(screen_frames_count_in_range(handle_, 1'000, 2'000), 2);
  EXPECT_EQ(screen_frames_count_in_range(handle_, 2'001, 2'000), 0);
  EXPECT_EQ(screen_frame_bytes_in_range(handle_, 2'001, 2'000), 0);

  run(db_, "UPDATE screen_frames SET bytes = zeroblob(100) WHERE created_at_ms = 1000");
  EXPECT_EQ(screen_frame_stats(handle_).total_bytes, 160);
  EXPECT_EQ(faults(), 0u);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::screen_frames
