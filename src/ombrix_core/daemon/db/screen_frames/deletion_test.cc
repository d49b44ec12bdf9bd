#include "ombrix_core/daemon/db/screen_frames/deletion.h"

#include <gtest/gtest.h>

#include "ombrix_core/daemon/db/screen_frames/test_fixture.h"
#include "ombrix_core/daemon/db/wipe.h"

namespace ombrix_core::daemon::db::screen_frames {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using testing_support::kNow;

class FrameDeletion : public testing_support::FrameHandleTest {
 protected:
  bool cap_marked() { return wipe::erase_state(handle_).frame_cap_reached.load(); }
};

TEST_F(FrameDeletion, AMissingFrameIsNoFailureAndTouchesNothing) {
  EXPECT_EQ(delete_screen_frame(handle_, 404), false);
  EXPECT_TRUE(cap_marked());  // no refresh ran
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FrameDeletion, TextEventsGoOnlyWithTheLastFrameThatNeedsThem) {
  const int64_t shared_ocr = add_event("screen_ocr", "shared text", kNow);
  const int64_t typed = add_event("capture", "typed text", kNow);
  const int64_t copy = add_event("screen_text", "durable copy", kNow);
  const int64_t first = add_frame({.event_id = shared_ocr, .accessibility_event_id = typed});
  const int64_t second = add_frame({.event_id = shared_ocr});
  const int64_t other_source = add_frame({.event_id = typed});
  run(db_, "UPDATE screen_frames SET screen_text_event_id = ?1 WHERE id IN (?2, ?3)", copy, first, second);

  EXPECT_EQ(delete_screen_frame(handle_, first), true);
  EXPECT_TRUE(event_exists(shared_ocr));  // the second frame still shows it
  EXPECT_TRUE(event_exists(copy));
  EXPECT_TRUE(event_exists(typed));
  EXPECT_FALSE(cap_marked());

  EXPECT_EQ(delete_screen_frame(handle_, second), true);
  EXPECT_FALSE(event_exists(shared_ocr));
  EXPECT_FALSE(event_exists(copy));

  EXPECT_EQ(delete_screen_frame(handle_, other_source), true);
  EXPECT_TRUE(event_exists(typed));  // not a screen text event
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FrameDeletion, AFailedDeletionKeepsTheFrameAndItsEventsAndSaysWhy) {
  const int64_t ocr = add_event("screen_ocr", "text", kNow);
  const int64_t frame = add_frame({.event_id = ocr});
  run(db_, "CREATE TRIGGER refuse BEFORE DELETE ON event_log BEGIN SELECT RAISE(ABORT, 'kept'); END");

  auto deleted = delete_screen_frame(handle_, frame);
  ASSERT_FALSE(deleted);
  EXPECT_TRUE(deleted.error().starts_with("delete screen frame: ")) << deleted.error();
  EXPECT_TRUE(frame_exists(frame));
  EXPECT_TRUE(event_exists(ocr));
  EXPECT_EQ(faults(), 1u);
}

TEST_F(FrameDeletion, TheBulkDeletionTakesEveryOwnFrameAndNoUnnamedOne) {
  const int64_t own_ocr = add_event("screen_ocr", "own text", kNow);
  add_frame({.event_id = own_ocr, .app = "com.tavrel.ombrixai.panel"});
  add_frame({.app = "DEV.OMBRIX.QUILN"});
  add_frame({.app = ""});
  const int64_t unnamed = add_frame({.app = std::nullopt});
  const int64_t other = add_frame({.app = "com.apple.Safari"});

  EXPECT_EQ(delete_hidden_self_screen_frames(handle_), 3u);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM screen_frames"), 2);
  EXPECT_TRUE(frame_exists(unnamed));
  EXPECT_TRUE(frame_exists(other));
  EXPECT_FALSE(event_exists(own_ocr));

  wipe::erase_state(handle_).frame_cap_reached.store(true);
  EXPECT_EQ(delete_hidden_self_screen_frames(handle_), 0u);
  EXPECT_FALSE(cap_marked());  // refreshed even with nothing deleted
  EXPECT_EQ(faults(), 0u);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::screen_frames
