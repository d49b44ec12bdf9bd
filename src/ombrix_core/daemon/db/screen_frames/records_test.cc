#include "ombrix_core/daemon/db/screen_frames/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_core/daemon/db/screen_frames/test_fixture.h"
#include "ombrix_core/daemon/db/wipe.h"

namespace ombrix_core::daemon::db::screen_frames {
namespace {

using ombrix_memory::testing::run;
using ombrix_memory::testing::scalar_int;
using testing_support::kNow;

class FrameRecords : public testing_support::FrameHandleTest {
 protected:
  std::optional<int64_t> store(std::optional<std::string_view> app, std::optional<uint64_t> generation = std::nullopt,
                               size_t size = 16) {
    const std::vector<uint8_t> picture(size, 0xFF);
    NewFrame frame;
    frame.created_at_ms = kNow;
    frame.app_bundle_id = app;
    frame.width = 640;
    frame.height = 480;
    frame.bytes = picture;
    return store_screen_frame_record_if_current(handle_, frame, generation);
  }

  // Makes the stored pictures total `bytes` without writing that many.
  void set_stored_total(int64_t bytes) {
    add_frame({.size = 1});
    run(db_, "UPDATE screen_frame_sizes SET bytes = ?1", bytes);
  }

  std::atomic<bool>& cap() { return wipe::erase_state(handle_).frame_cap_reached; }
};

TEST_F(FrameRecords, ThisProgramsOwnWindowsAreRefusedBeforeAnyDatabaseWork) {
  struct Case {
    std::optional<std::string_view> app;
    bool stored;
  };
  const Case cases[] = {
      {"COM.TAVREL.OMBRIXAI.Helper", false}, {"dev.ombrix.quiln", false}, {"Ombrix-Desktop-Quiln", false},
      {"", false}, {"com.tavrel.ombrixai-lookalike", true}, {"com.apple.Safari", true}, {std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store(c.app).has_value(), c.stored) << c.app.value_or("(none)");
  }
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM screen_frames"), 3);
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FrameRecords, TheCapRefusesOnlyOnceTheStoredTotalPassesTwoGibibytes) {
  set_stored_total(2'147'483'647);
  EXPECT_TRUE(store("com.apple.Safari", std::nullopt, 1));
  EXPECT_TRUE(cap());  // 2,147,483,647 + 1 stored bytes

  run(db_, "DELETE FROM screen_frames");
  set_stored_total(2'147'483'646);
  EXPECT_TRUE(store("com.apple.Safari", std::nullopt, 1));
  EXPECT_FALSE(cap());  // exactly at the cap

  run(db_, "DELETE FROM screen_frames");
  set_stored_total(2'147'483'648);
  EXPECT_FALSE(store("com.apple.Safari"));
  EXPECT_TRUE(cap());
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM screen_frames"), 1);
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FrameRecords, AFrameCapturedBeforeAPurgeOrWipeBeganIsNotStored) {
  std::atomic<uint64_t>& generation = wipe::erase_state(handle_).erase_generation;
  const uint64_t seen = generation.load();
  generation.fetch_add(1);

  EXPECT_FALSE(store("com.apple.Safari", seen));
  EXPECT_TRUE(store("com.apple.Safari", seen + 1));
  EXPECT_TRUE(store("com.apple.Safari", std::nullopt));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM screen_frames"), 2);
}

TEST_F(FrameRecords, ReadsLinksAndListsFollowTheFramesAsStored) {
  const int64_t ocr = add_event("screen_ocr", "invoice total");
  const int64_t ax = add_event("capture", "invoice total 42");
  const int64_t older = add_frame({.created_at_ms = kNow - 5'000, .event_id = ocr});
  const int64_t newer = add_frame({.created_at_ms = kNow - 1'000, .accessibility_event_id = ocr});
  const int64_t own = add_frame({.created_at_ms = kNow, .accessibility_event_id = ax, .app = "com.tavrel.ombrixai"});

  EXPECT_EQ(get_screen_frame(handle_, older)->summary.ocr_text, "invoice total");
  EXPECT_EQ(get_screen_frame(handle_, older)->bytes.size(), 16u);
  EXPECT_FALSE(get_screen_frame(handle_, own));
  EXPECT_FALSE(get_screen_frame_summary(handle_, own));
  EXPECT_TRUE(has_screen_frame(handle_, own, kNow));  // existence ignores whose window it was
  EXPECT_FALSE(has_screen_frame(handle_, older, kNow));

  EXPECT_FALSE(link_screen_text(handle_, 999, ax));
  EXPECT_TRUE(link_screen_text(handle_, older, ocr));
  EXPECT_TRUE(link_screen_text(handle_, older, ax));
  EXPECT_EQ(scalar_int(db_, "SELECT screen_text_event_id FROM screen_frames WHERE id = ?1", older), ax);

  const std::vector<int64_t> events{ocr, ax, 12345};
  EXPECT_EQ(frame_ids_for_events(handle_, events), (std::unordered_map<int64_t, int64_t>{{ocr, newer}}));
  EXPECT_TRUE(frame_ids_for_events(handle_, {}).empty());

  ASSERT_EQ(list_screen_frames(handle_, 2'000, 10).size(), 1u);
  EXPECT_EQ(list_screen_frames(handle_, 2'000, 10)[0].id, newer);
  EXPECT_EQ(list_screen_frames(handle_, 10'000, 10).size(), 2u);
  EXPECT_TRUE(list_screen_frames(handle_, -5'000, 10).empty());  // only the current instant, whose frame is hidden
  EXPECT_EQ(faults(), 0u);
}

TEST_F(FrameRecords, ReadsOnABrokenRecallReaderFailWithoutFallingBackToTheMainConnection) {
  const int64_t frame = add_frame({.created_at_ms = kNow});
  const Db broken = with_broken_recall_reader();

  EXPECT_FALSE(get_screen_frame(broken, frame));
  EXPECT_FALSE(get_screen_frame_summary(broken, frame));
  EXPECT_FALSE(has_screen_frame(broken, frame, kNow));
  EXPECT_EQ(faults(), 3u);
  EXPECT_TRUE(get_screen_frame(handle_, frame));
}

}  // namespace
}  // namespace ombrix_core::daemon::db::screen_frames
