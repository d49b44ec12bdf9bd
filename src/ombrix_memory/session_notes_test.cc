#include "ombrix_memory/session_notes.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/browser_provenance/test_rows.h"
#include "ombrix_memory/testing/migrated_memory.h"

namespace ombrix_memory::session_notes {
namespace {

using browser_provenance::test_rows::add_session;
using testing::scalar_int;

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

}  // namespace
}  // namespace ombrix_memory::session_notes
