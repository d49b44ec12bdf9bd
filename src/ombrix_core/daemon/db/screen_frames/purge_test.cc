#include "ombrix_core/daemon/db/screen_frames/purge.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "ombrix_core/daemon/db/screen_frames/test_fixture.h"
#include "ombrix_core/daemon/db/wipe.h"

namespace ombrix_core::daemon::db::screen_frames {
namespace {

using namespace std::chrono_literals;
using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using testing_support::kDayMs;
using testing_support::kNow;

// Every reading moves the clock on by `step`, so each page of a purge seems
// to take that long; sleeps are kept.
class SteppingClock final : public ombrix_base::MonotonicClock {
 public:
  explicit SteppingClock(Duration step) : step_(step) {}
  Duration now() const override {
    std::lock_guard lock(mutex_);
    return now_ += step_;
  }
  void sleep_for(Duration duration) const override {
    std::lock_guard lock(mutex_);
    now_ += duration;
    sleeps_.push_back(duration);
  }
  std::vector<Duration> sleeps() const {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }

 private:
  mutable std::mutex mutex_;
  const Duration step_;
  mutable Duration now_{0};
  mutable std::vector<Duration> sleeps_;
};

// Built before the handle that reads it.
struct SteppingClockHolder {
  std::shared_ptr<SteppingClock> clock_ = std::make_shared<SteppingClock>(1ms);
};

class FramePurges : protected SteppingClockHolder, public testing_support::FrameHandleTest {
 protected:
  FramePurges() : FrameHandleTest(clock_) {}

  int64_t frames() { return scalar_int(db_, "SELECT count(*) FROM screen_frames"); }
};

TEST_F(FramePurges, RetentionRemovesTheOldAndTheFarFutureAndSettlesTheCapMark) {
  struct Case {
    int64_t max_age_ms;
    int64_t created_at_ms;
    bool kept;
  };
  const Case cases[] = {
      {kDayMs, kNow - 23 * 3'600'000, true},   {kDayMs, kNow - 25 * 3'600'000, false},
      {kDayMs, kNow - kDayMs, false},          {kDayMs, kNow + 4 * 60'000, true},
      {kDayMs, kNow + 2 * kDayMs, false},      {0, kNow, false},
      {0, kNow + 299'000, true},               {0, kNow + 301'000, false},
  };
  for (const Case& c : cases) {
    run(db_, "DELETE FROM screen_frames");
    add_frame({.created_at_ms = c.created_at_ms});
    ASSERT_TRUE(wipe::erase_state(handle_).frame_cap_reached.load());  // as on a new handle
    EXPECT_EQ(purge_screen_frames(handle_, c.max_age_ms), c.kept ? 0u : 1u) << c.created_at_ms - kNow;
    EXPECT_EQ(frames(), c.kept ? 1 : 0) << c.created_at_ms - kNow;
    EXPECT_FALSE(wipe::erase_state(handle_).frame_cap_reached.load());
    wipe::erase_state(handle_).frame_cap_reached.store(true);
  }
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FramePurges, APageThatFailsRollsBackItsTransactionAndStopsThePurge) {
  for (int i = 0; i < 12; ++i) add_frame({.created_at_ms = kNow - 10 * kDayMs});
  run(db_,
      "CREATE TRIGGER refuse_last BEFORE DELETE ON screen_frames WHEN OLD.id = (SELECT max(id) FROM screen_frames) "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  // One millisecond a page: both pages share one transaction, which the second undoes.
  EXPECT_EQ(purge_screen_frames(handle_, kDayMs), std::unexpected(std::string("maintenance page write failed")));
  EXPECT_EQ(frames(), 12);
  EXPECT_EQ(faults(), 1u);
}

class PagedFramePurges : public FramePurges, public ::testing::WithParamInterface<std::tuple<int, int, int>> {};

TEST_P(PagedFramePurges, EachTransactionTakesThePagesThatFitItsBudgetThenPauses) {
  const auto [frame_count, step_ms, expected_sleeps_of_20ms] = GetParam();
  auto clock = std::make_shared<SteppingClock>(std::chrono::milliseconds(step_ms));
  const Db stepped = Db::create(ombrix_memory::testing::open_encrypted(memory_.path()), [] { return kNow; }, clock);
  for (int i = 0; i < frame_count; ++i) add_frame({.created_at_ms = kNow - 10 * kDayMs});

  EXPECT_EQ(purge_screen_frames(stepped, kDayMs), static_cast<uint64_t>(frame_count));
  EXPECT_EQ(frames(), 0);
  const std::vector<std::chrono::nanoseconds> sleeps = clock->sleeps();
  const size_t pages = (frame_count + 9) / 10;
  // A page of 25 ms fills a transaction; so does one of 80 ms, which then also counts as slow.
  ASSERT_EQ(sleeps.size(), step_ms >= 20 ? pages - 1 : 0u);
  for (const auto& sleep : sleeps) EXPECT_EQ(sleep, expected_sleeps_of_20ms ? 20ms : 2ms);
}

INSTANTIATE_TEST_SUITE_P(Budget, PagedFramePurges,
                         ::testing::Values(std::tuple{10, 25, 0}, std::tuple{11, 25, 0}, std::tuple{31, 25, 0},
                                           std::tuple{31, 80, 1}, std::tuple{31, 1, 0}));

TEST_F(FramePurges, TheAutomaticPurgeKeepsScreenshotsAndRaisesTheGenerationOnce) {
  const int64_t ocr = add_event("screen_ocr", "automatic text");
  const int64_t shot = add_event("user_screenshot", "the user's screenshot");
  const int64_t copy = add_event("screen_text", "durable copy");
  add_frame({.event_id = ocr});
  add_frame({});
  const int64_t kept = add_frame({.event_id = shot});
  run(db_, "UPDATE screen_frames SET screen_text_event_id = ?1 WHERE id = ?2", copy, kept);
  const uint64_t before = wipe::erase_state(handle_).erase_generation.load();

  EXPECT_EQ(purge_auto_screen_frames(handle_), 2u);
  EXPECT_EQ(wipe::erase_state(handle_).erase_generation.load(), before + 1);
  EXPECT_EQ(frames(), 1);
  EXPECT_TRUE(frame_exists(kept));
  EXPECT_FALSE(event_exists(ocr));
  EXPECT_FALSE(event_exists(copy));
  EXPECT_TRUE(event_exists(shot));

  EXPECT_EQ(purge_auto_screen_frames(handle_), 0u);
  EXPECT_EQ(wipe::erase_state(handle_).erase_generation.load(), before + 2);
  EXPECT_FALSE(wipe::erase_state(handle_).frame_cap_reached.load());
  EXPECT_EQ(faults(), 0u);
}

class RetentionSettings : public FramePurges {
 protected:
  void write_settings(const std::string& text) { std::ofstream(settings_, std::ios::binary) << text; }

  ombrix_memory::testing::TempDir settings_dir_;
  std::filesystem::path settings_ = settings_dir_.path() / "visual_recall.json";
};

TEST_F(RetentionSettings, PurgesByTheSettingsAndDropsAutomaticFramesOnlyWhileSwitchedOff) {
  const int64_t ocr = add_event("screen_ocr", "automatic text");
  add_frame({.created_at_ms = kNow - 4 * kDayMs});
  add_frame({.created_at_ms = kNow - 2 * kDayMs, .event_id = ocr});

  write_settings(R"({"enabled": true, "retention": {"days": 3}})");
  EXPECT_EQ(enforce_visual_recall_retention(handle_, settings_), (capture::visual_recall::Settings{3, true}));
  EXPECT_EQ(frames(), 1);

  write_settings(R"({"enabled": false, "retention": {"days": 3}})");
  EXPECT_EQ(enforce_visual_recall_retention(handle_, settings_), (capture::visual_recall::Settings{3, false}));
  EXPECT_EQ(frames(), 0);
  EXPECT_FALSE(event_exists(ocr));
}

TEST_F(RetentionSettings, ALockFileThatCannotBeTakenPurgesNothing) {
  add_frame({.created_at_ms = kNow - 40 * kDayMs});
  std::ofstream(settings_dir_.path() / "blocker") << "a file where the settings folder should be";

  auto result = enforce_visual_recall_retention(handle_, settings_dir_.path() / "blocker" / "visual_recall.json");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("create visual_recall settings directory: ")) << result.error();
  EXPECT_EQ(frames(), 1);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::screen_frames
