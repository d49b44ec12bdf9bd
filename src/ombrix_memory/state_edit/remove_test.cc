#include "ombrix_memory/state_edit/remove.h"

#include <gtest/gtest.h>

#include <string>

#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state_edit {
namespace {

using state::StateTable;
using testing::scalar_int;

class RemoveStateRowTest : public testing::StateMemoryTest {
 protected:
  RemoveStateRowTest() {
    const int64_t event = add_event("Alice will send the Atlas deck on Friday");
    alice = add_person("Alice");
    atlas = add_project("Atlas");
    deck = add_commitment("send the deck");
    loop = add_open_loop("reply to Alice", "open", alice);
    testing::run(db_, "UPDATE commitments SET counterparty_id = ?1, project_id = ?2 WHERE id = ?3", alice, atlas, deck);
    testing::run(db_, "UPDATE open_loops SET project_id = ?1 WHERE id = ?2", atlas, loop);
    testing::run(db_,
                 "INSERT INTO threads (thread_key, source, project_id, first_activity_at, last_activity_at, created_at, updated_at, "
                 "confidence) VALUES ('chat:atlas', 'capture', ?1, 1, 1, 1, 1, 0.5)",
                 atlas);
    other_deck = add_commitment("send the deck again");
    testing::run(db_,
                 "INSERT INTO state_disputes (state_table, field, earlier_id, later_id, created_at) "
                 "VALUES ('commitments', 'due_at', ?1, ?2, 1), ('open_loops', 'due_at', ?1, ?2, 1)",
                 deck, other_deck);
    for (auto [table, id] : {std::pair{"people", alice}, {"projects", atlas}, {"commitments", deck},
                             {"open_loops", loop}}) {
      link(table, id, event);
    }
  }

  int64_t count(const std::string& sql) { return scalar_int(db_, sql); }

  int64_t alice = 0;
  int64_t atlas = 0;
  int64_t deck = 0;
  int64_t other_deck = 0;
  int64_t loop = 0;
};

TEST_F(RemoveStateRowTest, ClearsWhatPointsAtTheRowThenRemovesItWithItsProvenance) {
  struct Case {
    StateTable table;
    int64_t id;
    std::string cleared;  // a count that drops to 0 once the references are cleared
  };
  const Case cases[] = {
      {StateTable::People, alice,
       "SELECT count(*) FROM commitments WHERE counterparty_id IS NOT NULL) + (SELECT count(*) FROM open_loops "
       "WHERE counterparty_id IS NOT NULL"},
      {StateTable::Projects, atlas,
       "SELECT count(*) FROM commitments WHERE project_id IS NOT NULL) + (SELECT count(*) FROM open_loops WHERE "
       "project_id IS NOT NULL) + (SELECT count(*) FROM threads WHERE project_id IS NOT NULL"},
      {StateTable::Commitments, deck,
       "SELECT count(*) FROM state_disputes WHERE state_table = 'commitments'"},
      {StateTable::OpenLoops, loop, "SELECT 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table.name()));
    testing::run_batch(db_, "SAVEPOINT each_case");
    const int64_t id = c.id;
    const int64_t links = count("SELECT count(*) FROM state_provenance");
    auto removed = remove_state_row(db_, c.table, id);
    ASSERT_TRUE(removed) << removed.error().to_string();
    EXPECT_EQ(*removed, 1);
    EXPECT_EQ(count("SELECT (" + c.cleared + ")"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM " + std::string(c.table.name()) + " WHERE id = " + std::to_string(id)), 0);
    EXPECT_EQ(count("SELECT count(*) FROM state_provenance"), links - 1) << "only the row's own link goes";
    EXPECT_EQ(count("SELECT count(*) FROM state_disputes WHERE state_table = 'open_loops'"), 1)
        << "a dispute of another table is not the commitment's";
    testing::run_batch(db_, "ROLLBACK TO each_case; RELEASE each_case");
  }
}

TEST_F(RemoveStateRowTest, AnIdWithNoRowRemovesNothing) {
  const int64_t before = count("SELECT count(*) FROM state_provenance");
  for (StateTable table : state::kStateTables) {
    auto removed = remove_state_row(db_, table, 999);
    ASSERT_TRUE(removed) << removed.error().to_string();
    EXPECT_EQ(*removed, 0);
  }
  EXPECT_EQ(count("SELECT count(*) FROM state_provenance"), before);
  EXPECT_EQ(count("SELECT count(*) FROM commitments WHERE counterparty_id IS NOT NULL"), 1);
}

}  // namespace
}  // namespace ombrix_memory::state_edit
