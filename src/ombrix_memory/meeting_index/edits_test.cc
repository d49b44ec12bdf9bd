#include "ombrix_memory/meeting_index/edits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/error.h"
#include "ombrix_memory/meeting_index/indexing.h"
#include "ombrix_memory/testing/meeting_rows.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::meeting_index {
namespace {

constexpr int64_t kNow = 9'000;

class TranscriptEditTest : public testing::MeetingMemoryTest {
 protected:
  int64_t meeting = add_session("meeting", 1'000, 5'000, "Weekly sync");
  int64_t first = add_segment(meeting, 2'000, "helo", "me");
  int64_t second = add_segment(meeting, 2'500, "noise", "other");
  int64_t recap = add_recap(meeting, "[{\"segment\":1}]");

  // Everything an edit may touch, as one comparable text per row.
  std::vector<std::string> state() {
    return testing::column_texts(
        db_,
        "SELECT 'segment ' || id || '|' || text || '|' || coalesce(original_text, '-') || '|' || "
        "coalesce(edited_at, '-') || '|' || excluded FROM transcript_segments "
        "UNION ALL SELECT 'recap ' || coalesce(evidence, '-') FROM meeting_recaps "
        "UNION ALL SELECT 'event ' || id || '|' || kind || '|' || content FROM event_log");
  }

  std::expected<TranscriptEditOutcome, MemoryError> edit(const std::vector<TranscriptEdit>& edits, int64_t now = kNow) {
    auto outcome = edit_transcript(db_, meeting, edits, now);
    EXPECT_TRUE(db_.is_autocommit());
    return outcome;
  }

  std::string text_row(int64_t id) {
    return testing::scalar_text(db_,
                                "SELECT text || '|' || coalesce(original_text, '-') || '|' || "
                                "coalesce(edited_at, '-') || '|' || excluded FROM transcript_segments WHERE id = ?1",
                                id);
  }
};

TEST_F(TranscriptEditTest, AClosedMeetingIsReindexedWithTheEdit) {
  ASSERT_TRUE(index_session(db_, meeting));

  auto outcome = edit({{.segment_id = first, .expected_ts = 2'000, .expected_text = "helo", .text = "hello\u200b"},
                       {.segment_id = second, .expected_ts = 2'500, .expected_text = "noise", .excluded = true}});

  ASSERT_TRUE(outcome) << outcome.error().to_string();
  ASSERT_EQ(outcome->kind, TranscriptEditOutcome::Kind::Applied);
  ASSERT_TRUE(outcome->indexed && outcome->indexed->transcript_event_id);
  EXPECT_EQ(text_row(first), "hello|helo|9000|0");
  EXPECT_EQ(text_row(second), "noise|-|9000|1");
  EXPECT_EQ(testing::scalar_text(db_, "SELECT coalesce(evidence, '-') FROM meeting_recaps"), "-");
  EXPECT_EQ(testing::scalar_text(db_, "SELECT content FROM event_log WHERE id = ?1",
                                 *outcome->indexed->transcript_event_id),
            "Me: hello");
}

TEST_F(TranscriptEditTest, AnOpenMeetingIsOnlyEdited) {
  testing::run(db_, "UPDATE sessions SET ended_at = NULL");

  auto outcome = edit({{.segment_id = first, .expected_ts = 2'000, .expected_text = "helo", .text = "hello"}});

  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_EQ(*outcome, TranscriptEditOutcome::applied(std::nullopt));
  EXPECT_EQ(text_row(first), "hello|helo|9000|0");
  EXPECT_EQ(testing::scalar_text(db_, "SELECT coalesce(evidence, '-') FROM meeting_recaps"), "-");
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM event_log"), 0);
}

TEST_F(TranscriptEditTest, TheFirstCapturedTextSurvivesEveryLaterEdit) {
  const std::vector<std::pair<TranscriptEdit, std::string>> steps{
      {{.segment_id = first, .expected_ts = 2'000, .expected_text = "helo", .text = "hello"}, "hello|helo|1|0"},
      {{.segment_id = first, .expected_ts = 2'000, .expected_text = "hello", .text = "hello!"}, "hello!|helo|2|0"},
      {{.segment_id = second, .expected_ts = 2'500, .expected_text = "noise", .excluded = true}, "noise|-|3|1"},
      {{.segment_id = second, .expected_ts = 2'500, .expected_text = "noise", .excluded = false}, "noise|-|4|0"},
  };
  int64_t now = 0;
  for (const auto& [step, row] : steps) {
    SCOPED_TRACE(row);
    auto outcome = edit({step}, ++now);

    ASSERT_TRUE(outcome) << outcome.error().to_string();
    EXPECT_EQ(text_row(step.segment_id), row);
  }
}

TEST_F(TranscriptEditTest, AStaleEditChangesNoRowOfTheSet) {
  const auto before = state();
  const TranscriptEdit fresh{.segment_id = first, .expected_ts = 2'000, .expected_text = "helo", .text = "hello"};
  const TranscriptEdit stale[] = {
      {.segment_id = second, .expected_ts = 2'500, .expected_text = "changed", .excluded = true},
      {.segment_id = second, .expected_ts = 2'501, .expected_text = "noise", .excluded = true},
      {.segment_id = second + 100, .expected_ts = 2'500, .expected_text = "noise", .excluded = true},
  };
  for (const auto& edit_later : stale) {
    auto outcome = edit({fresh, edit_later});

    ASSERT_TRUE(outcome) << outcome.error().to_string();
    EXPECT_EQ(*outcome, TranscriptEditOutcome::stale());
    EXPECT_EQ(state(), before);
  }
  // A row of another meeting is stale for this one.
  const int64_t elsewhere = add_segment(add_session("meeting", 1'000), 2'000, "helo", "me");
  auto outcome = edit({{.segment_id = elsewhere, .expected_ts = 2'000, .expected_text = "helo", .text = "x"}});
  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_EQ(*outcome, TranscriptEditOutcome::stale());
  EXPECT_EQ(text_row(elsewhere), "helo|-|-|0");
}

TEST_F(TranscriptEditTest, AMeetingEventHeldByTheDreamCycleDefersTheEdit) {
  auto indexed = index_session(db_, meeting);
  ASSERT_TRUE(indexed && indexed->transcript_event_id);
  pin_event(*indexed->transcript_event_id);
  const auto before = state();

  auto outcome = edit({{.segment_id = first, .expected_ts = 2'000, .expected_text = "helo", .text = "hello"}});

  ASSERT_TRUE(outcome) << outcome.error().to_string();
  EXPECT_EQ(*outcome, TranscriptEditOutcome::deferred());
  EXPECT_EQ(state(), before);
}

TEST_F(TranscriptEditTest, AFailureAnywhereLeavesTranscriptAndIndexAsTheyWere) {
  ASSERT_TRUE(index_session(db_, meeting));
  add_note(meeting, "note", 3'000);
  const auto before = state();
  // Each trigger fails one step: the second row's update, the recap, the
  // transcript event's rewrite, and the note event's insert at the very end.
  const std::string failures[] = {
      "BEFORE UPDATE ON transcript_segments WHEN new.id = " + std::to_string(second),
      "BEFORE UPDATE ON meeting_recaps",
      "BEFORE UPDATE OF content ON event_log",
      "BEFORE INSERT ON event_log WHEN new.kind = 'note'",
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure);
    testing::run(db_, "CREATE TEMP TRIGGER refuse " + failure + " BEGIN SELECT RAISE(ABORT, 'refused'); END");

    auto outcome = edit({{.segment_id = first, .expected_ts = 2'000, .expected_text = "helo", .text = "hello"},
                         {.segment_id = second, .expected_ts = 2'500, .expected_text = "noise", .excluded = true}});

    ASSERT_FALSE(outcome);
    ASSERT_NE(outcome.error().sqlite(), nullptr) << outcome.error().to_string();
    EXPECT_EQ(outcome.error().sqlite()->message(), "refused");
    EXPECT_EQ(state(), before);
    testing::run(db_, "DROP TRIGGER temp.refuse");
  }
}

TEST_F(TranscriptEditTest, InsideACallersTransactionOnlyTheEditIsUndone) {
  testing::run(db_, "BEGIN");
  testing::run(db_, "UPDATE sessions SET title = 'kept' WHERE id = ?1", meeting);
  testing::run(db_, "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON meeting_recaps BEGIN SELECT RAISE(ABORT, 'refused'); END");

  auto outcome = edit_transcript_with_savepoint_in(
      db_, meeting, {{.segment_id = first, .expected_ts = 2'000, .expected_text = "helo", .text = "hello"}}, kNow);

  ASSERT_FALSE(outcome);
  EXPECT_FALSE(db_.is_autocommit());
  testing::run(db_, "COMMIT");
  EXPECT_EQ(text_row(first), "helo|-|-|0");
  EXPECT_EQ(testing::scalar_text(db_, "SELECT title FROM sessions WHERE id = ?1", meeting), "kept");
}

}  // namespace
}  // namespace ombrix_memory::meeting_index
