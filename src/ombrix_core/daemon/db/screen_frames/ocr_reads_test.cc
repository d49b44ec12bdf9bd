#include "ombrix_core/daemon/db/screen_frames/ocr_reads.h"

#include <gtest/gtest.h>

#include "ombrix_core/daemon/db/screen_frames/test_fixture.h"

namespace ombrix_core::daemon::db::screen_frames {
namespace {

using testing_support::kDayMs;
using testing_support::kNow;

class ScreenOcrReads : public testing_support::FrameHandleTest {};

TEST_F(ScreenOcrReads, NothingCapturedIsEmptyWithoutAFault) {
  add_event("capture", "typed, not read from the screen", kNow - 1);
  EXPECT_TRUE(screen_ocr_previews(handle_, 5, 140).empty());
  EXPECT_EQ(screen_ocr_count_24h(handle_), 0);
  EXPECT_EQ(faults(), 0u);
}

TEST_F(ScreenOcrReads, PreviewsAreTheNewestIdsTrimmedToTheirLength) {
  int64_t last = 0;
  // Times run backwards: newest means the highest id, not the latest ts.
  for (int i = 0; i < 8; ++i) last = add_event("screen_ocr", "  line " + std::to_string(i), kNow - i);

  const std::vector<RecentEventPreview> previews = screen_ocr_previews(handle_, 5, 6);
  ASSERT_EQ(previews.size(), 5u);
  EXPECT_EQ(previews[0].id, last);
  EXPECT_EQ(previews[0].preview, "line");  // "  line" trimmed
  EXPECT_EQ(previews[0].content_chars, 8);
  EXPECT_EQ(screen_ocr_previews(handle_, 1, 0)[0].preview, "");  // one character, a space, trimmed away
}

TEST_F(ScreenOcrReads, TheDayCountIncludesItsStartAndExcludesNow) {
  add_event("screen_ocr", "at the start", kNow - kDayMs);
  add_event("screen_ocr", "just before", kNow - kDayMs - 1);
  add_event("screen_ocr", "a moment ago", kNow - 1);
  add_event("screen_ocr", "now", kNow);
  EXPECT_EQ(screen_ocr_count_24h(handle_), 2);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::screen_frames
