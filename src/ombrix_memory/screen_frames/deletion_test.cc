#include "ombrix_memory/screen_frames/deletion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ombrix_memory/error.h"
#include "ombrix_memory/screen_frames/store.h"
#include "ombrix_memory/screen_frames/test_fixture.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::screen_frames {
namespace {

using testing_support::FrameMemory;
using ombrix_memory::testing::run;

using ScreenFrameDeletion = FrameMemory;

std::vector<int64_t> copies_of(const std::expected<std::optional<std::vector<int64_t>>, sqlite::SqliteError>& result) {
  EXPECT_TRUE(result) << result.error().to_string();
  EXPECT_TRUE(result && result->has_value());
  return result && *result ? **result : std::vector<int64_t>{-1};
}

TEST_F(ScreenFrameDeletion, ASharedScreenTextCopyGoesWithTheLastFrameThatNamesIt) {
  const int64_t copy = add_event("screen_text", "durable copy");
  const int64_t first = add_frame({});
  const int64_t second = add_frame({});
  ASSERT_TRUE(link_screen_text(db_, first, copy));
  ASSERT_TRUE(link_screen_text(db_, second, copy));

  EXPECT_EQ(copies_of(delete_by_id_with_copies(db_, first)), std::vector<int64_t>{});
  EXPECT_TRUE(event_exists(copy));
  EXPECT_EQ(copies_of(delete_by_id_with_copies(db_, second)), std::vector<int64_t>{copy});
  EXPECT_FALSE(event_exists(copy));
  EXPECT_TRUE(db_.is_autocommit());
}

TEST_F(ScreenFrameDeletion, TheOcrEventGoesWhenNoOtherFrameLinksItAndAccessibilityEventsStay) {
  const int64_t lone_ocr = add_event("screen_ocr", "lone");
  const int64_t ax = add_event("capture", "accessibility");
  const int64_t lone = add_frame({.event_id = lone_ocr, .accessibility_event_id = ax});
  const int64_t shot_event = add_event("user_screenshot", "screenshot");
  const int64_t shot = add_frame({.event_id = shot_event});
  const int64_t shared_ocr = add_event("screen_ocr", "shared");
  const int64_t owner = add_frame({.event_id = shared_ocr});
  add_frame({.accessibility_event_id = shared_ocr});
  const int64_t other_source = add_event("capture", "not recognised text");
  const int64_t captured = add_frame({.event_id = other_source});

  std::vector<int64_t> copies;
  for (const int64_t frame : {lone, shot, owner, captured}) {
    auto deleted = delete_by_id_in(db_, frame, copies);
    ASSERT_TRUE(deleted && deleted->has_value());
  }
  EXPECT_FALSE(event_exists(lone_ocr));
  EXPECT_TRUE(event_exists(ax));
  EXPECT_FALSE(event_exists(shot_event));
  EXPECT_TRUE(event_exists(shared_ocr));
  EXPECT_TRUE(event_exists(other_source));
  EXPECT_TRUE(copies.empty());
}

TEST_F(ScreenFrameDeletion, AMissingFrameIsNothingAndOutsideATransactionTheInnerFormRefuses) {
  EXPECT_EQ(delete_by_id_with_copies(db_, 42), std::nullopt);
  EXPECT_TRUE(db_.is_autocommit());

  const int64_t frame = add_frame({.event_id = add_event("screen_ocr", "text")});
  auto refused = delete_by_id_with_copies_in(db_, frame);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<MemoryError::TransactionRequired>(refused.error().value()))
      << refused.error().to_string();
  EXPECT_TRUE(frame_exists(frame));
}

TEST_F(ScreenFrameDeletion, InsideACallersTransactionTheInnerFormDeletesWithTheCaller) {
  const int64_t copy = add_event("screen_text", "durable copy");
  const int64_t frame = add_frame({});
  ASSERT_TRUE(link_screen_text(db_, frame, copy));
  run(db_, "BEGIN");

  auto missing = delete_by_id_with_copies_in(db_, frame + 1);
  auto deleted = delete_by_id_with_copies_in(db_, frame);

  ASSERT_TRUE(missing) << missing.error().to_string();
  EXPECT_EQ(*missing, std::nullopt);
  ASSERT_TRUE(deleted) << deleted.error().to_string();
  EXPECT_EQ(*deleted, std::vector<int64_t>{copy});
  EXPECT_FALSE(db_.is_autocommit());
  run(db_, "ROLLBACK");
  EXPECT_TRUE(frame_exists(frame));
  EXPECT_TRUE(event_exists(copy));
}

TEST_F(ScreenFrameDeletion, AFailedEventDeletionLeavesTheFrameAndItsTextInPlace) {
  const int64_t ocr = add_event("screen_ocr", "text");
  const int64_t frame = add_frame({.event_id = ocr});
  run(db_, "CREATE TEMP TRIGGER refuse_event_delete BEFORE DELETE ON event_log BEGIN SELECT RAISE(ABORT, 'refused'); END");

  EXPECT_FALSE(delete_by_id_with_copies(db_, frame));
  EXPECT_TRUE(db_.is_autocommit());
  EXPECT_TRUE(frame_exists(frame));
  EXPECT_TRUE(event_exists(ocr));
}

TEST_F(ScreenFrameDeletion, DeletesSeveralFramesInOrderSkippingMissingOnes) {
  const int64_t ocr = add_event("screen_ocr", "text");
  const int64_t with_ocr = add_frame({.event_id = ocr});
  const int64_t without = add_frame({});
  const int64_t copy = add_event("screen_text", "copy");
  ASSERT_TRUE(link_screen_text(db_, without, copy));

  run(db_, "BEGIN");
  const int64_t ids[] = {without, 999, with_ocr};
  auto deleted = delete_frames_and_text_in(db_, ids);
  run(db_, "COMMIT");
  ASSERT_TRUE(deleted) << deleted.error().to_string();
  EXPECT_EQ(deleted->ocr_event_ids, (std::vector<std::optional<int64_t>>{std::nullopt, ocr}));
  EXPECT_EQ(deleted->deleted_copies, std::vector<int64_t>{copy});
}

TEST_F(ScreenFrameDeletion, DeletesOnlyTheFramesOfThisProgram) {
  const int64_t own_ocr = add_event("screen_ocr", "own");
  add_frame({.event_id = own_ocr, .app = "com.tavrel.ombrixai"});
  add_frame({.app = ""});
  const int64_t visible = add_frame({.app = "com.example.editor"});
  const int64_t no_app = add_frame({.app = std::nullopt});

  auto deleted = delete_hidden_self_frames(db_);
  ASSERT_TRUE(deleted) << deleted.error().to_string();
  EXPECT_EQ(*deleted, (std::vector<std::optional<int64_t>>{own_ocr, std::nullopt}));
  EXPECT_EQ(ombrix_memory::testing::scalar_int(db_, "SELECT count(*) FROM screen_frames"), 2);
  EXPECT_TRUE(frame_exists(visible));
  EXPECT_TRUE(frame_exists(no_app));
  EXPECT_FALSE(event_exists(own_ocr));
}

TEST_F(ScreenFrameDeletion, PurgeRemovesAutomaticFramesThenLeftoverTextButNeverScreenshots) {
  const int64_t copy = add_event("screen_text", "copy");
  const int64_t ocr_a = add_event("screen_ocr", "a");
  const int64_t shared_ax = add_event("screen_ocr", "b");  // also a kept screenshot's accessibility event
  const int64_t frame_a = add_frame({.event_id = ocr_a});
  const int64_t frame_b = add_frame({.event_id = shared_ax});
  const int64_t bare = add_frame({});
  ASSERT_TRUE(link_screen_text(db_, frame_a, copy));
  const int64_t shot_event = add_event("user_screenshot", "mine");
  const int64_t shot = add_frame({.event_id = shot_event, .accessibility_event_id = shared_ax});
  const int64_t orphan = add_event("screen_ocr", "orphaned");
  const int64_t kept_copy = add_event("screen_text", "copy a kept screenshot points at");
  ASSERT_TRUE(link_screen_text(db_, shot, kept_copy));

  auto first = purge_auto_only_batch(db_, 0);
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(first->frame_events, (std::vector<std::optional<int64_t>>{ocr_a}));
  EXPECT_EQ(first->deleted_events, std::vector<int64_t>{copy});
  EXPECT_TRUE(first->more);

  auto second = purge_auto_only_batch(db_, 200);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->frame_events, (std::vector<std::optional<int64_t>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(second->deleted_events, std::vector<int64_t>{});
  EXPECT_TRUE(second->more);
  EXPECT_FALSE(frame_exists(frame_b));
  EXPECT_FALSE(frame_exists(bare));
  EXPECT_TRUE(event_exists(shared_ax));

  auto third = purge_auto_only_batch(db_, 200);
  ASSERT_TRUE(third);
  EXPECT_TRUE(third->frame_events.empty());
  EXPECT_EQ(third->deleted_events, (std::vector<int64_t>{orphan, kept_copy}));
  EXPECT_TRUE(third->more);

  auto last = purge_auto_only_batch(db_, 200);
  ASSERT_TRUE(last);
  EXPECT_FALSE(last->more);
  EXPECT_TRUE(frame_exists(shot));
  EXPECT_TRUE(event_exists(shot_event));
  EXPECT_TRUE(event_exists(shared_ax));
}

// Event ids are reused once the highest is deleted, so a link left pointing at
// a purged copy would later name whatever the user captures next.
TEST_F(ScreenFrameDeletion, APurgedCopyIsUnlinkedFromTheScreenshotThatKeepsIt) {
  const int64_t shot_event = add_event("user_screenshot", "mine");
  const int64_t shot = add_frame({.event_id = shot_event});
  const int64_t copy = add_event("screen_text", "copy of the screenshot's text");
  ASSERT_TRUE(link_screen_text(db_, shot, copy));

  auto purged = purge_auto_only_batch(db_, 200);
  ASSERT_TRUE(purged) << purged.error().to_string();
  ASSERT_EQ(purged->deleted_events, std::vector<int64_t>{copy});
  EXPECT_EQ(ombrix_memory::testing::scalar_int(
                db_, "SELECT count(*) FROM screen_frames WHERE id = ?1 AND screen_text_event_id IS NULL", shot),
            1);

  const int64_t capture = add_event("capture", "what the user captures next");
  ASSERT_EQ(capture, copy);
  EXPECT_EQ(copies_of(delete_by_id_with_copies(db_, shot)), std::vector<int64_t>{});
  EXPECT_TRUE(event_exists(capture));
}

// A link written before purges unlinked their copies may already name another event.
TEST_F(ScreenFrameDeletion, AFrameDeletesOnlyAScreenTextEventAsItsCopy) {
  const int64_t capture = add_event("capture", "the user's own capture");
  const int64_t frame = add_frame({});
  ASSERT_TRUE(link_screen_text(db_, frame, capture));

  EXPECT_EQ(copies_of(delete_by_id_with_copies(db_, frame)), std::vector<int64_t>{});
  EXPECT_FALSE(frame_exists(frame));
  EXPECT_TRUE(event_exists(capture));
}

TEST_F(ScreenFrameDeletion, APurgeBatchIsAllOrNothingAndEarlierBatchesStay) {
  const int64_t own_ocr = add_event("screen_ocr", "own window");
  const int64_t own = add_frame({.event_id = own_ocr, .app = "ombrix"});
  const int64_t ocr = add_event("screen_ocr", "text");
  const int64_t frame = add_frame({.event_id = ocr});

  auto first = purge_auto_only_batch(db_, 1);
  ASSERT_TRUE(first) << first.error().to_string();
  EXPECT_EQ(first->frame_events, (std::vector<std::optional<int64_t>>{own_ocr}));

  run(db_, "CREATE TEMP TRIGGER refuse_event_delete BEFORE DELETE ON event_log BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_FALSE(purge_auto_only_batch(db_, 1));
  EXPECT_TRUE(db_.is_autocommit());
  EXPECT_FALSE(frame_exists(own));
  EXPECT_FALSE(event_exists(own_ocr));
  EXPECT_TRUE(frame_exists(frame));
  EXPECT_TRUE(event_exists(ocr));
}

}  // namespace
}  // namespace ombrix_memory::screen_frames
