#include "ombrix_memory/state/change_counts.h"

#include <gtest/gtest.h>

#include "ombrix_memory/state/quotes.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state {
namespace {

using testing::run;

class ChangeCountsTest : public testing::StateMemoryTest {};

TEST_F(ChangeCountsTest, CountsRowsChangedSinceATimeAcrossTheWorldModel) {
  add_person("Ann");
  add_project("Harbour");
  add_commitment("ship it", 0.7, "done");
  add_open_loop("answer Bo", "closed");
  run(db_,
      "INSERT INTO knowledge_entities (kind, name, context, extraction_key, confidence, created_at, updated_at) "
      "VALUES ('tool', 'SQLite', 'db', 'tool:sqlite', 0.5, 100, 100)");
  EXPECT_EQ(count_changed_since(db_, 100), 5);
  EXPECT_EQ(count_changed_since(db_, 101), 0);
  EXPECT_EQ(count_commitments_done_since(db_, 100), 1);
  EXPECT_EQ(count_open_loops_closed_since(db_, 100), 1);
  EXPECT_EQ(count_commitments_done_since(db_, 101), 0);

  // A quote just retained moves its person by one millisecond, which counts as a change.
  const int64_t event = add_event("Ann: sounds good");
  const int64_t person = add_person("Bo");
  link("people", person, event);
  ASSERT_EQ(retain_quote(db_, StateTable::People, person, event, "sounds good"), true);
  EXPECT_EQ(count_changed_since(db_, 101), 1);
  EXPECT_EQ(count_open_loops_closed_since(db_, 101), 0);
}

}  // namespace
}  // namespace ombrix_memory::state
