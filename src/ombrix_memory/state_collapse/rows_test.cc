#include "ombrix_memory/state_collapse/rows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "ombrix_memory/state_collapse/test_rows.h"

namespace ombrix_memory::state_collapse {
namespace {

using state::StateTable;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::run;

class CollapseRowsTest : public CollapseMemoryTest {
 protected:
  std::vector<Row> load(StateTable table, Scope scope = std::nullopt) {
    auto rows = CollapseRows::load(db_, table, scope);
    EXPECT_TRUE(rows) << rows.error().to_string();
    return rows ? rows->rows() : std::vector<Row>();
  }

  std::vector<int64_t> ids(StateTable table, Scope scope = std::nullopt) {
    std::vector<int64_t> ids;
    for (const Row& row : load(table, scope)) ids.push_back(row.id);
    return ids;
  }

  std::vector<int64_t> excluded(StateTable table) {
    std::vector<int64_t> ids;
    for (const Row& row : load(table)) {
      if (row.excluded) ids.push_back(row.id);
    }
    return ids;
  }
};

TEST_F(CollapseRowsTest, ReadsARowWithWhatItsEvidenceWasCapturedFrom) {
  const int64_t alice = add_person("Alice");
  const int64_t atlas = add_project("Atlas");
  const int64_t page = capture("(2) Q3 plan - Docs - Google Chrome");
  const int64_t chat = capture("General | Team", "com.example.chat", "capture", "slack:C042");
  const int64_t bare = capture("Safari", "");
  const int64_t id = commitment("Send the Q3 plan -- to Alice!", page, 5000, 0.8);
  link("commitments", id, chat);
  link("commitments", id, bare);
  run(db_,
      "UPDATE commitments SET counterparty_id = ?2, project_id = ?3, due_at = 9000, status = 'overdue' WHERE id = ?1",
      id, alice, atlas);
  pin("commitments", id, true);

  const std::vector<Row> rows = load(StateTable::Commitments);
  ASSERT_EQ(rows.size(), 1u);
  const Row& row = rows[0];
  EXPECT_EQ(row.id, id);
  EXPECT_EQ(row.kind, "mine");
  EXPECT_EQ(row.text, "send the q3 plan to alice");
  EXPECT_EQ(row.status, "overdue");
  EXPECT_EQ(row.confidence, 0.8);
  EXPECT_TRUE(row.user_pinned);
  EXPECT_TRUE(row.wording_edited);
  EXPECT_EQ(row.created_at, 5000);
  EXPECT_EQ(row.counterparty_id, alice);
  EXPECT_EQ(row.project_id, atlas);
  EXPECT_EQ(row.due_at, 9000);
  EXPECT_THAT(row.apps, ElementsAre("com.example.chat", "com.example.docs")) << "an empty app is no app";
  EXPECT_THAT(row.titles, ElementsAre("general - team", "q3 plan - docs")) << "a browser's page alone is no page";
  EXPECT_THAT(row.threads, ElementsAre("slack:C042"));
  EXPECT_FALSE(row.excluded);

  const int64_t loop_id = loop("Reply to Alice", page);
  const std::vector<Row> loops = load(StateTable::OpenLoops);
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].id, loop_id);
  EXPECT_EQ(loops[0].kind, "reply_needed");
  EXPECT_EQ(loops[0].due_at, std::nullopt);
  EXPECT_THAT(loops[0].threads, IsEmpty()) << "a thread key derived from the window is no thread of its own";
}

TEST_F(CollapseRowsTest, LeavesOutRowsThatAreSettledRetiredOrReviewed) {
  const int64_t page = capture();
  const int64_t active = commitment("send the plan", page);
  const int64_t overdue = commitment("send the plan", page);
  run(db_, "UPDATE commitments SET status = 'overdue' WHERE id = ?1", overdue);
  const char* retirements[] = {
      "status = 'done'", "status = 'cancelled'", "aged_at = 1", "merged_into = 1", "horizon = 'same_day'",
  };
  for (const char* retirement : retirements) {
    const int64_t id = commitment("send the plan", page);
    run(db_, std::string("UPDATE commitments SET ") + retirement + " WHERE id = ?1", id);
  }
  const int64_t reviewed = commitment("send the plan", page);
  link("commitments", reviewed, capture());
  run(db_, "UPDATE state_provenance SET batch_reviewed = 1 WHERE state_id = ?1 AND event_id <> ?2", reviewed, page);
  const int64_t closed_loop = loop("reply to Alice", page);
  run(db_, "UPDATE open_loops SET status = 'closed' WHERE id = ?1", closed_loop);
  const int64_t open_loop = loop("reply to Alice", page);

  EXPECT_THAT(ids(StateTable::Commitments), ElementsAre(active, overdue));
  EXPECT_THAT(ids(StateTable::OpenLoops), ElementsAre(open_loop));
  EXPECT_THAT(ids(StateTable::People), IsEmpty());
}

TEST_F(CollapseRowsTest, ExcludesRowsOnOtherEvidenceSettledDisputesOrTriagedMail) {
  const int64_t page = capture();
  const int64_t screen_only = commitment("send the plan", page);
  const int64_t also_mail = commitment("send the plan", page);
  link("commitments", also_mail, capture("Inbox", "com.example.mail", "gmail"));
  const int64_t earlier = commitment("send the plan", page);
  const int64_t later = commitment("send the plan", page);
  const int64_t open_dispute = commitment("send the plan", page);
  const int64_t other_table = commitment("send the plan", page);
  run(db_,
      "INSERT INTO state_disputes (state_table, field, earlier_id, later_id, status, created_at) VALUES "
      "('commitments', 'due_at', ?1, ?2, 'resolved', 1), ('commitments', 'due_at', ?3, ?1, 'open', 1), "
      "('open_loops', 'due_at', ?4, ?4, 'resolved', 1)",
      earlier, later, open_dispute, other_table);

  const int64_t triaged = loop("reply to Alice", page);
  loop("reply to Alice", page);
  const int64_t mail = add_event("mail thread", 1, "gmail", std::nullopt);
  // A triage link names an open loop; a commitment with the same id is not what it names.
  run(db_,
      "INSERT INTO mail_triage (thread_key, latest_event_id, label_key, bucket, attention, confidence, stage, "
      "open_loop_id, classified_at_ms, updated_at_ms) VALUES "
      "('gmail:a', ?1, 'people', 'important', 'needs_reply', 0.9, 'batch', ?2, 1, 1), "
      "('gmail:b', ?1, 'people', 'important', 'needs_reply', 0.9, 'batch', ?3, 1, 1)",
      mail, triaged, screen_only);

  EXPECT_THAT(excluded(StateTable::Commitments), ElementsAre(also_mail, earlier, later));
  EXPECT_THAT(excluded(StateTable::OpenLoops), ElementsAre(triaged));
}

TEST_F(CollapseRowsTest, ScopeNamesTheRowsToConsiderAndAnEmptyOneReadsNothing) {
  const int64_t page = capture();
  const int64_t first = commitment("send the plan", page);
  const int64_t second = commitment("send the plan", page);
  const int64_t done = commitment("send the plan", page);
  run(db_, "UPDATE commitments SET status = 'done' WHERE id = ?1", done);

  EXPECT_THAT(ids(StateTable::Commitments), ElementsAre(first, second));
  const std::vector<int64_t> scope = {second, done, 999};
  EXPECT_THAT(ids(StateTable::Commitments, scope), ElementsAre(second));

  // Any statement would fail now, so an empty answer shows that none ran.
  db_.set_progress_handler(1, [] { return true; });
  EXPECT_FALSE(CollapseRows::load(db_, StateTable::Commitments, scope));
  const std::vector<int64_t> none;
  EXPECT_THAT(ids(StateTable::Commitments, none), IsEmpty());
  db_.clear_progress_handler();
}

}  // namespace
}  // namespace ombrix_memory::state_collapse
