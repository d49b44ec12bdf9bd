#include "ombrix_memory/session_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/browser_provenance/test_rows.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/testing/migrated_memory.h"
#include "ombrix_memory/testing/projection_rows.h"

namespace ombrix_memory::session_notes {
namespace {

using browser_provenance::test_rows::add_session;
using search_documents::SourceRef;
using testing::journal_row;
using testing::scalar_int;
using testing::served_document;

class SessionNotesTest : public testing::MigratedMemoryTest {};

TEST_F(SessionNotesTest, EachSaveReplacesTheWholeNote) {
  const int64_t session = add_session(db_);
  ASSERT_TRUE(save(db_, session, "  first draft ", 10));
  ASSERT_TRUE(save(db_, session, "second\u200b draft\n", 20));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM session_notes"), 1);
  EXPECT_EQ(scalar_int(db_, "SELECT updated_at FROM session_notes"), 20);
  EXPECT_EQ(get(db_, session).value(), "second\u200b draft\n");
}

TEST_F(SessionNotesTest, NoNoteAndAnEmptyNoteDiffer) {
  const int64_t never = add_session(db_);
  const int64_t empty = add_session(db_);
  ASSERT_TRUE(save(db_, empty, "", 5));
  EXPECT_EQ(get(db_, never).value(), std::nullopt);
  EXPECT_EQ(get(db_, empty).value(), "");
}

TEST_F(SessionNotesTest, UnknownSessionFailsAndLeavesNoRow) {
  EXPECT_FALSE(save(db_, 999, "orphan", 5));
  EXPECT_EQ(scalar_int(db_, "SELECT count(*) FROM session_notes"), 0);
}

TEST_F(SessionNotesTest, EachSaveIsWhatSearchServesOfTheNote) {
  const int64_t session = add_session(db_);
  ASSERT_TRUE(save(db_, session, "ask Ann\u200b about the budget", 10));
  const SourceRef note = SourceRef::of(SourceRef::SessionNote, scalar_int(db_, "SELECT id FROM session_notes"));
  EXPECT_EQ(served_document(db_, note), "Meeting note|ask Ann about the budget");

  testing::run(db_,
               "INSERT INTO meeting_recaps (session_id, summary, decisions, next_actions, model, created_at) "
               "VALUES (?1, 'We chose plan A.', '[]', '[]', 'model-1', 15)",
               session);
  const SourceRef recap = SourceRef::of(SourceRef::MeetingRecap, db_.last_insert_rowid());
  ASSERT_TRUE(search_documents::rebuild_source_in(db_, recap, 15));
  ASSERT_TRUE(save(db_, session, "ask Ann about the deck", 20));
  EXPECT_EQ(served_document(db_, note), "Meeting note|ask Ann about the deck");
  EXPECT_EQ(served_document(db_, recap), "withheld") << "minutes written around an older note";
  EXPECT_EQ(journal_row(db_, recap), "evidence_changed 15");

  ASSERT_TRUE(save(db_, session, " ", 30));
  EXPECT_EQ(served_document(db_, note), "none") << "a blank note has nothing to find";
  EXPECT_EQ(journal_row(db_, note), "none");

  testing::break_projection(db_);
  ASSERT_TRUE(save(db_, session, "call the bank", 40));
  EXPECT_EQ(get(db_, session).value(), "call the bank");
  EXPECT_EQ(journal_row(db_, note), "source_changed 30") << "left for the reconcile pass";
}

}  // namespace
}  // namespace ombrix_memory::session_notes
