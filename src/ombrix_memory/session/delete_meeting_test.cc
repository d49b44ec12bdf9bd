#include "ombrix_memory/session/delete_meeting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/browser_provenance/providers.h"
#include "ombrix_memory/browser_provenance/read.h"
#include "ombrix_memory/browser_provenance/test_rows.h"
#include "ombrix_memory/session/writes.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::session {
namespace {

using browser_provenance::test_rows::add_event;
using browser_provenance::test_rows::add_session;
using browser_provenance::test_rows::add_text_provenance;
using testing::column_texts;
using testing::run;
using testing::scalar_int;

// Every table that holds rows of a session, with the query that counts them.
const std::vector<std::pair<std::string, std::string>> kChildTables = {
    {"session_notes", "SELECT count(*) FROM session_notes WHERE session_id = ?1"},
    {"transcript_segments", "SELECT count(*) FROM transcript_segments WHERE session_id = ?1"},
    {"meeting_recaps", "SELECT count(*) FROM meeting_recaps WHERE session_id = ?1"},
    {"session_speakers", "SELECT count(*) FROM session_speakers WHERE session_id = ?1"},
    {"meeting_recovery", "SELECT count(*) FROM meeting_recovery WHERE session_id = ?1"},
    {"meeting_transcript_revisions", "SELECT count(*) FROM meeting_transcript_revisions WHERE session_id = ?1"},
    {"windows_meeting_auto_recaps", "SELECT count(*) FROM windows_meeting_auto_recaps WHERE session_id = ?1"},
    {"search_document_provenance", "SELECT count(*) FROM search_document_provenance WHERE session_id = ?1"},
    {"event_log", "SELECT count(*) FROM event_log WHERE session_id = ?1"},
    {"sessions", "SELECT count(*) FROM sessions WHERE id = ?1"},
};

class DeleteMeetingTest : public testing::MigratedMemoryTest {
 protected:
  // A session with a row in every child table, a transcript event the meeting
  // wrote, and a page captured during it with a verified browser provenance.
  int64_t full_session(const std::string& kind) {
    const int64_t id = add_session(db_, kind);
    run(db_, "INSERT INTO session_notes (session_id, body, updated_at) VALUES (?1, 'my notes', 1)", id);
    run(db_,
        "INSERT INTO transcript_segments (session_id, ts, speaker, text, origin, confidence, created_at) "
        "VALUES (?1, 2, 'me', 'hello', 'asr_microphone', 0.9, 2)",
        id);
    run(db_,
        "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at) "
        "VALUES (?1, 'sum', '[]', '[]', 'm', 3)",
        id);
    run(db_,
        "INSERT INTO session_speakers (session_id, speaker_key, display_name, source, created_at, updated_at) "
        "VALUES (?1, 's1', 'Ann', 'user', 4, 4)",
        id);
    run(db_, "INSERT INTO meeting_recovery (session_id) VALUES (?1)", id);
    run(db_, "INSERT INTO windows_meeting_auto_recaps (session_id) VALUES (?1)", id);
    run(db_,
        "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, confidence, "
        "generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, created_at_ms, "
        "updated_at_ms) VALUES ('lesson', 'lessons', ?1, 'Lesson', 'body', 0.5, 'canonical', 'd', 1, 1, 1, 1)",
        std::to_string(++documents));
    run(db_,
        "INSERT INTO search_document_provenance (document_id, evidence_kind, session_id) "
        "VALUES (last_insert_rowid(), 'session', ?1)",
        id);
    own_event = add_event(db_, "meeting", "zoom.us", "indexed transcript");
    captured = add_event(db_, "capture", "chrome.exe", "shared doc");
    add_text_provenance(db_, captured, "docs.example", browser_provenance::kChromiumTextProvider, "shared doc");
    EXPECT_TRUE(attach_event(db_, id, own_event));
    EXPECT_TRUE(attach_event(db_, id, captured));
    return id;
  }

  std::vector<std::string> remaining(int64_t session) {
    std::vector<std::string> out;
    for (const auto& [table, sql] : kChildTables) {
      if (scalar_int(db_, sql, session) > 0) out.push_back(table);
    }
    return out;
  }

  int64_t documents = 0;
  int64_t own_event = 0;
  int64_t captured = 0;
};

TEST_F(DeleteMeetingTest, RemovesEveryChildButKeepsCapturedEventsUnlinked) {
  for (const char* kind : {"meeting", "call"}) {
    const int64_t other = full_session("meeting");
    const int64_t other_captured = captured;
    const int64_t doomed = full_session(kind);
    ASSERT_EQ(remaining(doomed).size(), kChildTables.size()) << "fixture must fill every child table";

    auto deleted = delete_meeting(db_, doomed);
    ASSERT_TRUE(deleted) << deleted.error().to_string();
    EXPECT_TRUE(*deleted);
    EXPECT_EQ(remaining(doomed), std::vector<std::string>{}) << kind;
    EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log WHERE id = ?1", own_event), 0);
    EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM event_log WHERE id = ?1 AND session_id IS NULL", captured), 1);
    auto verified = browser_provenance::verify_stored(db_, captured);
    ASSERT_TRUE(verified) << verified.error().to_string();
    EXPECT_TRUE(verified->has_value());

    EXPECT_EQ(remaining(other).size(), kChildTables.size()) << "another meeting lost rows";
    EXPECT_EQ(scalar_int(db_, "SELECT session_id FROM event_log WHERE id = ?1", other_captured), other);
  }
}

TEST_F(DeleteMeetingTest, FocusSessionsAndUnknownIdsAreLeftAlone) {
  const int64_t focus = full_session("focus");
  for (int64_t id : {focus, focus + 1}) {
    auto deleted = delete_meeting(db_, id);
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(*deleted);
  }
  EXPECT_EQ(remaining(focus).size(), kChildTables.size());
  EXPECT_TRUE(db_.is_autocommit());
}

TEST_F(DeleteMeetingTest, AFailureRollsTheWholeDeletionBack) {
  const int64_t meeting = full_session("meeting");
  run(db_, "UPDATE event_browser_provenance SET host = 'elsewhere.example' WHERE event_id = ?1", captured);

  auto deleted = delete_meeting(db_, meeting);
  ASSERT_FALSE(deleted);
  EXPECT_NE(deleted.error().refusal(), nullptr);
  EXPECT_EQ(remaining(meeting).size(), kChildTables.size());
  EXPECT_EQ(column_texts(db_, "SELECT source FROM event_log ORDER BY id"),
            (std::vector<std::string>{"meeting", "capture"}));
  EXPECT_TRUE(db_.is_autocommit());
}

TEST_F(DeleteMeetingTest, InsideTheCallersTransactionTheCallerDecides) {
  const int64_t meeting = full_session("meeting");
  run(db_, "BEGIN");
  auto deleted = delete_meeting_in(db_, meeting);
  ASSERT_TRUE(deleted && *deleted);
  run(db_, "ROLLBACK");
  EXPECT_EQ(remaining(meeting).size(), kChildTables.size());
}

}  // namespace
}  // namespace ombrix_memory::session
