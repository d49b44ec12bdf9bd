#include "ombrix_core/daemon/db/screen_frames/ocr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ombrix_core/daemon/db/screen_frames/records.h"
#include "ombrix_core/daemon/db/screen_frames/test_fixture.h"
#include "ombrix_platform/ocr/in_memory_engine.h"

namespace ombrix_core::daemon::db::screen_frames {
namespace {

using ombrix_memory::screen_frames::FocusRect;
using ombrix_memory::testing::scalar_int;
using ombrix_memory::testing::scalar_text;
using ombrix_platform::ocr::OcrLine;
using ombrix_platform::ocr::Region;
using testing_support::kDayMs;
using testing_support::kNow;

class FrameText : public testing_support::FrameHandleTest {
 protected:
  FrameText() { engine_.answer_lines({{"Quarterly plan", 0, 0, 1, 0.5}, {"ship friday", 0, 0.5, 1, 0.5}}); }

  void settings(bool enabled, int days) {
    std::ofstream(settings_, std::ios::binary)
        << R"({"enabled": )" << (enabled ? "true" : "false") << R"(, "retention": {"days": )" << days << "}}";
  }

  std::optional<FrameTextErrorKind> lines_error(int64_t frame) {
    auto lines = screen_frame_text_lines(handle_, engine_, settings_, frame);
    if (lines) return std::nullopt;
    return lines.error().kind;
  }

  ombrix_platform::ocr::InMemoryOcrEngine engine_;
  ombrix_memory::testing::TempDir settings_dir_;
  std::filesystem::path settings_ = settings_dir_.path() / "visual_recall.json";
};

TEST_F(FrameText, LinesAreReadOnlyWithinTheRetentionWindow) {
  struct Case {
    int days;
    int64_t created_at_ms;
    std::optional<FrameTextErrorKind> error;
  };
  const Case cases[] = {
      {1, kNow - 23 * 3'600'000, std::nullopt},
      {1, kNow + 4 * 60'000, std::nullopt},
      {1, kNow - 25 * 3'600'000, FrameTextErrorKind::FrameExpired},
      {1, kNow + 2 * kDayMs, FrameTextErrorKind::FrameExpired},
  };
  settings(true, 1);
  for (const Case& c : cases) {
    EXPECT_EQ(lines_error(add_frame({.created_at_ms = c.created_at_ms})), c.error) << c.created_at_ms - kNow;
  }
  const int64_t readable = add_frame({.created_at_ms = kNow});
  EXPECT_EQ(screen_frame_text_lines(handle_, engine_, settings_, readable),
            (std::vector<OcrLine>{{"Quarterly plan", 0, 0, 1, 0.5}, {"ship friday", 0, 0.5, 1, 0.5}}));
}

TEST_F(FrameText, MissingOwnAndSwitchedOffFramesAreToldApart) {
  const int64_t frame = add_frame({.created_at_ms = kNow});
  const int64_t own = add_frame({.created_at_ms = kNow, .app = "com.tavrel.ombrixai"});
  settings(true, 3);
  EXPECT_EQ(lines_error(own), FrameTextErrorKind::FrameMissing);
  EXPECT_EQ(lines_error(999), FrameTextErrorKind::FrameMissing);
  settings(false, 3);
  EXPECT_EQ(lines_error(frame), FrameTextErrorKind::VisualRecallOff);
  EXPECT_EQ(lines_error(own), FrameTextErrorKind::FrameMissing);
  EXPECT_TRUE(engine_.regions_asked().empty());
  EXPECT_EQ((FrameTextError{FrameTextErrorKind::SettingsUnavailable}.code()), "memory_unavailable");
}

TEST_F(FrameText, TheFocusLimitsRecognitionToItsPartOfThePicture) {
  settings(true, 3);
  const int64_t focused = add_frame({.created_at_ms = kNow, .focus = FocusRect{320, 200, 640, 400}});
  const int64_t overflowing = add_frame({.created_at_ms = kNow, .focus = FocusRect{640, 400, 4'294'967'295u, 10}});
  const int64_t outside = add_frame({.created_at_ms = kNow, .focus = FocusRect{1'280, 0, 10, 10}});

  ASSERT_TRUE(screen_frame_text_lines(handle_, engine_, settings_, focused));
  ASSERT_TRUE(screen_frame_text_lines(handle_, engine_, settings_, overflowing));
  EXPECT_EQ(engine_.regions_asked(), (std::vector<Region>{{0.25, 0.25, 0.5, 0.5}, {0.5, 0.5, 0.5, 410.0 / 800 - 0.5}}));
  EXPECT_EQ(lines_error(outside), FrameTextErrorKind::OcrFailed);

  engine_.fail_with("unreadable picture");
  EXPECT_EQ(lines_error(focused), FrameTextErrorKind::OcrFailed);
}

TEST_F(FrameText, ARescanReplacesTheOcrEventOrCreatesAndLinksOne) {
  settings(true, 3);
  const int64_t ocr = add_event("screen_ocr", "old reading", kNow - 1'000);
  const int64_t with_event = add_frame({.created_at_ms = kNow - 1'000, .event_id = ocr});
  const int64_t without = add_frame({.created_at_ms = kNow - 2'000});

  EXPECT_EQ(rescan_screen_frame(handle_, engine_, settings_, with_event),
            (RescannedText{"Quarterly plan\nship friday", with_event, ocr}));
  EXPECT_EQ(scalar_text(db_, "SELECT content FROM event_log WHERE id = ?1", ocr), "Quarterly plan\nship friday");
  EXPECT_EQ(scalar_int(db_, "SELECT event_id FROM screen_frames WHERE id = ?1", with_event), ocr);

  engine_.answer_lines({{"a different reading", 0, 0, 1, 1}});
  auto created = rescan_screen_frame(handle_, engine_, settings_, without);
  ASSERT_TRUE(created);
  EXPECT_NE(created->event_id, ocr);
  EXPECT_EQ(scalar_int(db_, "SELECT event_id FROM screen_frames WHERE id = ?1", without), created->event_id);
  EXPECT_EQ(scalar_text(db_, "SELECT source || '@' || ts FROM event_log WHERE id = ?1", created->event_id),
            "screen_ocr@" + std::to_string(kNow - 2'000));
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FrameText, ARescanTellsAMissingFrameFromOneTheRetentionJustRemoved) {
  settings(true, 3);
  EXPECT_EQ(rescan_screen_frame(handle_, engine_, settings_, 999).error().kind, FrameTextErrorKind::FrameMissing);
  const int64_t old = add_frame({.created_at_ms = kNow - 5 * kDayMs});
  EXPECT_EQ(rescan_screen_frame(handle_, engine_, settings_, old).error().kind, FrameTextErrorKind::FrameExpired);

  // Switched off, the automatic frames go as well.
  settings(false, 3);
  const int64_t automatic = add_frame({.created_at_ms = kNow});
  EXPECT_EQ(rescan_screen_frame(handle_, engine_, settings_, automatic).error().kind,
            FrameTextErrorKind::VisualRecallOff);
  // A frame the retention keeps is read again even while switched off.
  const int64_t shot = add_event("user_screenshot", "kept", kNow);
  const int64_t kept = add_frame({.created_at_ms = kNow, .event_id = shot});
  EXPECT_TRUE(rescan_screen_frame(handle_, engine_, settings_, kept));
  EXPECT_EQ(engine_.regions_asked().size(), 1u);
}

TEST_F(FrameText, ALostRaceForTheLinkLeavesNoStrayEvent) {
  const int64_t frame = add_frame({.created_at_ms = kNow});
  auto summary = get_screen_frame_summary(handle_, frame);
  ASSERT_TRUE(summary);
  const int64_t winner = add_event("screen_ocr", "first writer", kNow);
  ombrix_memory::testing::run(db_, "UPDATE screen_frames SET event_id = ?1 WHERE id = ?2", winner, frame);
  const int64_t events = scalar_int(db_, "SELECT count(*) FROM event_log");

  auto linked = link_rescanned_ocr_event(handle_, *summary, "second writer");
  ASSERT_TRUE(linked);
  EXPECT_FALSE(*linked);
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log"), events);
  EXPECT_EQ(update_event_ocr_text(handle_, 12345, "no such event"), false);
}

}  // namespace
}  // namespace ombrix_core::daemon::db::screen_frames
