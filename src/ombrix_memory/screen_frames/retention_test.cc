#include "ombrix_memory/screen_frames/retention.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "ombrix_memory/screen_frames/test_fixture.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::screen_frames {
namespace {

using testing_support::FrameMemory;

constexpr int64_t kNow = 1'800'000'000'000;
constexpr int64_t kDay = 86'400'000;

class Retention : public FrameMemory {
 protected:
  std::vector<int64_t> expired_ids(int64_t retention_ms, int64_t now_ms) {
    auto expired = expired_frames(db_, retention_ms, now_ms);
    EXPECT_TRUE(expired) << expired.error().to_string();
    std::vector<int64_t> ids;
    for (const auto& frame : expired.value_or(std::vector<ExpiredFrame>{})) ids.push_back(frame.id);
    std::ranges::sort(ids);
    return ids;
  }
};

TEST_F(Retention, ExpiresFramesFromExactlyOnePeriodOldAndFramesTooFarAhead) {
  struct Case {
    int64_t retention_ms;
    int64_t future_slack_ms;
  };
  for (const Case c : {Case{kDay, kDay}, Case{60'000, 300'000}}) {
    SCOPED_TRACE(c.retention_ms);
    ombrix_memory::testing::run(db_, "DELETE FROM screen_frames");
    const int64_t old = add_frame({.created_at_ms = kNow - c.retention_ms});
    add_frame({.created_at_ms = kNow - c.retention_ms + 1});
    add_frame({.created_at_ms = kNow + c.future_slack_ms});
    const int64_t ahead = add_frame({.created_at_ms = kNow + c.future_slack_ms + 1});
    const int64_t own = add_frame({.created_at_ms = kNow - c.retention_ms - 5, .app = "ombrix"});
    EXPECT_EQ(expired_ids(c.retention_ms, kNow), (std::vector<int64_t>{old, ahead, own}));
  }
}

TEST_F(Retention, BoundsSaturateAtTheEdgesOfTheClock) {
  const int64_t oldest = add_frame({.created_at_ms = std::numeric_limits<int64_t>::min()});
  add_frame({.created_at_ms = 0});
  const int64_t newest = add_frame({.created_at_ms = std::numeric_limits<int64_t>::max()});
  EXPECT_EQ(expired_ids(std::numeric_limits<int64_t>::max(), kNow), (std::vector<int64_t>{oldest}));
  EXPECT_EQ(expired_ids(kDay, std::numeric_limits<int64_t>::max()), (std::vector<int64_t>{oldest, oldest + 1}));
  EXPECT_EQ(expired_ids(kDay, std::numeric_limits<int64_t>::min()), (std::vector<int64_t>{newest - 1, newest}));
}

TEST_F(Retention, ExpiryDeletesOnlyFramesStillAtTheirListedTimeAndNoEvents) {
  const int64_t ocr = add_event("screen_ocr", "text");
  const int64_t kept_time = add_frame({.created_at_ms = 10, .event_id = ocr});
  const int64_t moved = add_frame({.created_at_ms = 20});
  auto listed = expired_frames(db_, kDay, kNow);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  ombrix_memory::testing::run(db_, "UPDATE screen_frames SET created_at_ms = ?2 WHERE id = ?1", moved, kNow);

  EXPECT_EQ(expire_frames(db_, *listed), 1);
  EXPECT_FALSE(frame_exists(kept_time));
  EXPECT_TRUE(frame_exists(moved));
  EXPECT_TRUE(event_exists(ocr));
  EXPECT_EQ(expire_frames(db_, *listed), 0);
}

}  // namespace
}  // namespace ombrix_memory::screen_frames
