#include "ombrix_memory/transcript_segments/append.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/meeting_rows.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::transcript_segments {
namespace {

using Kind = Speaker::Kind;

class AppendFromCaptureTest : public testing::MeetingMemoryTest {
 protected:
  int64_t session = add_session("meeting", 1'000);
};

TEST_F(AppendFromCaptureTest, StoresTheSpeakerKeyAndTheOriginOfEachLane) {
  struct Case {
    Speaker speaker;
    std::optional<CaptureOrigin> origin;
    std::string stored;  // speaker|origin as stored
  };
  const Case cases[] = {
      {{Kind::Me}, CaptureOrigin::Microphone, "me|asr_microphone"},
      {{Kind::Other}, CaptureOrigin::System, "other|asr_system"},
      {{Kind::OtherSlot, 12}, CaptureOrigin::System, "other:12|asr_system"},
      {{Kind::OtherSlot, 0}, std::nullopt, "other:0|asr"},
      {{Kind::OtherSlot, UINT32_MAX}, std::nullopt, "other:4294967295|asr"},
      {{Kind::Unidentified}, std::nullopt, "<null>|asr"},
      // A notice is the system's own line, whichever lane it was written through.
      {{Kind::SystemNotice}, CaptureOrigin::Microphone, "<null>|system_notice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto id = append_from_capture(db_, {.speaker = c.speaker, .text = "hello", .session_id = session, .ts = 2'000,
                                       .confidence = 0.5},
                                  9'000, c.origin);

    ASSERT_TRUE(id) << id.error().to_string();
    EXPECT_EQ(testing::scalar_text(db_,
                                   "SELECT coalesce(speaker, '<null>') || '|' || origin FROM transcript_segments "
                                   "WHERE id = ?1",
                                   *id),
              c.stored);
  }
}

TEST_F(AppendFromCaptureTest, SanitisesTheTextAndLeavesTheEditColumnsUnset) {
  auto id = append_from_capture(db_,
                                {.speaker = {Kind::Me}, .text = "pay\u200bment key sk-ant-api03-abcdefghijklmnopqrstuvwx",
                                 .session_id = session, .ts = 2'000, .confidence = 1.0},
                                9'000, CaptureOrigin::Microphone);

  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(testing::column_texts(db_,
                                  "SELECT printf('%s|%d|%d|%s|%s|%d|%.1f', text, session_id, ts, "
                                  "coalesce(original_text, '<null>'), coalesce(edited_at, '<null>'), excluded, "
                                  "confidence) || '|' || created_at FROM transcript_segments"),
            std::vector<std::string>{"payment key [redacted]|" + std::to_string(session) +
                                     "|2000|<null>|<null>|0|1.0|9000"});
}

TEST_F(AppendFromCaptureTest, ARowTheTableRefusesWritesNothing) {
  const CapturedSegment refused[] = {
      {.speaker = {Kind::Me}, .text = "x", .session_id = session, .ts = 1, .confidence = 1.5},
      {.speaker = {Kind::Me}, .text = "x", .session_id = session, .ts = 1, .confidence = -0.1},
      {.speaker = {Kind::Me}, .text = "x", .session_id = session + 1, .ts = 1, .confidence = 0.5},
  };
  for (const auto& segment : refused) {
    auto id = append_from_capture(db_, segment, 9'000, std::nullopt);

    ASSERT_FALSE(id);
    EXPECT_EQ(id.error().kind(), sqlite::SqliteErrorKind::Failure) << id.error().to_string();
  }
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM transcript_segments"), 0);
}

}  // namespace
}  // namespace ombrix_memory::transcript_segments
