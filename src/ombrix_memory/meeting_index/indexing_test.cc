#include "ombrix_memory/meeting_index/indexing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/error.h"
#include "ombrix_memory/event_log/content_hash.h"
#include "ombrix_memory/meeting_index/body.h"
#include "ombrix_memory/testing/meeting_rows.h"
#include "ombrix_memory/testing/sql.h"

namespace ombrix_memory::meeting_index {
namespace {

using Ids = std::vector<int64_t>;

class MeetingIndexTest : public testing::MeetingMemoryTest {
 protected:
  int64_t meeting = add_session("meeting", 1'000, 5'000, "Weekly sync");

  Indexed indexed() {
    auto result = index_session(db_, meeting);
    EXPECT_TRUE(result) << result.error().to_string();
    EXPECT_TRUE(db_.is_autocommit());
    return result.value_or(Indexed{});
  }

  // Every meeting event of the session as "id|kind|content".
  std::vector<std::string> meeting_events() {
    return testing::column_texts(db_,
                                 "SELECT id || '|' || kind || '|' || content FROM event_log "
                                 "WHERE source = 'meeting' ORDER BY id");
  }

  int64_t add_meeting_event(std::string_view kind, std::string_view content) {
    return add_event(meeting, "meeting", kind, content, event_log::content_hash(content));
  }
};

TEST_F(MeetingIndexTest, FirstIndexingWritesOneEventPerKindAndAttachesIt) {
  add_segment(meeting, 2'000, "hello", "me");
  add_segment(meeting, 2'500, "joined late", std::nullopt, "system_notice");
  add_note(meeting, "my note", 3'000);

  const Indexed result = indexed();

  ASSERT_TRUE(result.transcript_event_id && result.note_event_id);
  EXPECT_EQ(result.indexed_event_ids, (Ids{*result.transcript_event_id, *result.note_event_id}));
  EXPECT_TRUE(result.deleted_event_ids.empty());
  EXPECT_FALSE(result.pinned);
  EXPECT_EQ(testing::column_texts(db_,
                                  "SELECT printf('%s|%s|%d|%d|%s|%s|%s', kind, content, session_id, ts, "
                                  "app_bundle_id, window_title, content_hash) FROM event_log ORDER BY id"),
            (std::vector<std::string>{
                "transcript|Me: hello\njoined late|" + std::to_string(meeting) + "|1000|us.zoom.xos|Weekly sync|" +
                    event_log::content_hash("Me: hello\njoined late"),
                "note|my note|" + std::to_string(meeting) + "|1000|us.zoom.xos|Weekly sync|" +
                    event_log::content_hash("my note"),
            }));
}

TEST_F(MeetingIndexTest, IndexingAgainWithoutAChangeRewritesNothing) {
  add_segment(meeting, 2'000, "hello", "me");
  // Stored without its hidden character and under the hash of what was stored.
  add_note(meeting, "my\u200b note", 3'000);
  const Indexed first = indexed();
  testing::run(db_, "DELETE FROM search_document_invalidations");

  const Indexed second = indexed();

  EXPECT_EQ(second, first);
  EXPECT_EQ(testing::scalar_int(db_, "SELECT count(*) FROM search_document_invalidations"), 0);
}

TEST_F(MeetingIndexTest, KeepsTheLowestOfSeveralEventsAndRewritesItInPlace) {
  const int64_t keeper = add_meeting_event("transcript", "stale");
  const int64_t second = add_meeting_event("transcript", "stale");
  const int64_t third = add_meeting_event("transcript", "Me: hello");
  testing::run(db_, "INSERT INTO event_vec (rowid, embedding) VALUES (?1, ?2)", keeper,
               sqlite::Blob(std::vector<uint8_t>(1536, 0)));
  testing::run(db_, "INSERT INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, 0, 0, 1, X'00')",
               keeper);
  add_segment(meeting, 2'000, "hello", "me");

  const Indexed result = indexed();

  EXPECT_EQ(result.transcript_event_id, keeper);
  EXPECT_EQ(result.deleted_event_ids, (Ids{second, third}));
  EXPECT_EQ(meeting_events(), std::vector<std::string>{std::to_string(keeper) + "|transcript|Me: hello"});
  // The new body is embedded again by both vector layers.
  EXPECT_EQ(testing::scalar_int(db_, "SELECT (SELECT count(*) FROM event_vec) + (SELECT count(*) FROM cold_embeddings)"),
            0);
}

TEST_F(MeetingIndexTest, ABlankTranscriptOrNoteDeletesItsEvents) {
  const int64_t transcript = add_meeting_event("transcript", "Me: gone");
  const int64_t note = add_meeting_event("note", "old note");
  add_segment(meeting, 2'000, "excluded", "me", "asr", 1);
  add_note(meeting, " \n\t", 3'000);

  const Indexed result = indexed();

  EXPECT_EQ(result, (Indexed{.deleted_event_ids = {transcript, note}}));
  EXPECT_TRUE(meeting_events().empty());
}

TEST_F(MeetingIndexTest, APinnedKeeperKeepsItsBodyAndIsReported) {
  const int64_t keeper = add_meeting_event("transcript", "Me: before");
  const int64_t duplicate = add_meeting_event("transcript", "Me: before");
  pin_event(keeper);
  add_segment(meeting, 2'000, "after", "me");

  const Indexed result = indexed();

  EXPECT_TRUE(result.pinned);
  EXPECT_EQ(result.transcript_event_id, keeper);
  EXPECT_EQ(result.deleted_event_ids, Ids{duplicate});
  EXPECT_EQ(meeting_events(), std::vector<std::string>{std::to_string(keeper) + "|transcript|Me: before"});
}

TEST_F(MeetingIndexTest, AnUnknownSessionChangesNothing) {
  auto result = index_session(db_, meeting + 1);

  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(*result, Indexed{});
}

TEST_F(MeetingIndexTest, AFailureLeavesEveryEventAsItWas) {
  const int64_t keeper = add_meeting_event("transcript", "Me: before");
  add_meeting_event("transcript", "Me: before");
  add_segment(meeting, 2'000, "after", "me");
  add_note(meeting, "new note", 3'000);
  const auto before = meeting_events();
  // Each fails the note's event, which comes after the transcript's rewrite and
  // duplicate deletion: the engine refuses its insert, or its attachment finds
  // a provenance it cannot believe, which stays a refusal.
  const struct {
    std::string trigger;
    std::string error;
    FaultClass fault;
  } cases[] = {
      {"BEFORE INSERT ON event_log WHEN new.kind = 'note' BEGIN SELECT RAISE(ABORT, 'refused'); END",
       "sqlite: refused", FaultClass::Constraint},
      {"AFTER INSERT ON event_log WHEN new.kind = 'note' BEGIN INSERT INTO event_browser_provenance "
       "(event_id, host, provider, attribution_sha256, body_sha256) VALUES (new.id, 'Example.COM', "
       "'windows-uia-chromium-document-v1', printf('%064d', 0), printf('%064d', 0)); END",
       "browser provenance refused: host is not canonical", FaultClass::ProvenanceRefused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    testing::run(db_, "CREATE TEMP TRIGGER refuse_note " + c.trigger);

    auto result = index_session(db_, meeting);

    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), c.error);
    EXPECT_EQ(fault_class(result.error()), c.fault);
    EXPECT_TRUE(db_.is_autocommit());
    EXPECT_EQ(meeting_events(), before);
    EXPECT_EQ(testing::scalar_text(db_, "SELECT content FROM event_log WHERE id = ?1", keeper), "Me: before");
    testing::run(db_, "DROP TRIGGER temp.refuse_note");
  }
}

TEST_F(MeetingIndexTest, TheCurrentBodyLeavesSystemNoticesOutAndIsStoredForm) {
  add_segment(meeting, 2'000, "hello\u200b", "me");
  add_segment(meeting, 2'500, "recording paused", std::nullopt, "system_notice");
  add_note(meeting, "  ", 3'000);

  auto transcript = current_participant_indexed_body(db_, meeting, "transcript");
  auto note = current_participant_indexed_body(db_, meeting, "note");
  auto other = current_participant_indexed_body(db_, meeting, "recap");

  ASSERT_TRUE(transcript && note && other);
  EXPECT_EQ(*transcript, "Me: hello");
  EXPECT_EQ(*note, std::nullopt);
  EXPECT_EQ(*other, std::nullopt);
  indexed();
  EXPECT_NE(testing::scalar_text(db_, "SELECT content FROM event_log WHERE kind = 'transcript'"), *transcript);
}

}  // namespace
}  // namespace ombrix_memory::meeting_index
