#include "ombrix_memory/wiki_relations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::wiki_relations {
namespace {

using state::StateTable;
using testing::column_texts;
using Rows = std::vector<std::string>;

class MoveEndpointTest : public testing::StateMemoryTest {
 protected:
  MoveEndpointTest() {
    for (int i = 0; i < 2; ++i) events.push_back(add_event("Nora works on Atlas"));
  }

  void relation(std::string_view from, std::string_view to, int64_t event, std::string_view quote,
                std::string_view kind = "works_on") {
    testing::run(db_,
                 "INSERT INTO wiki_relation_evidence (from_key, to_key, kind, event_id, quote) "
                 "VALUES (?1, ?2, ?3, ?4, ?5)",
                 from, to, kind, event, quote);
  }

  // Every evidence row as "from>to:event:quote", in key order.
  Rows rows() {
    return column_texts(db_,
                        "SELECT from_key || '>' || to_key || ':' || event_id || ':' || quote "
                        "FROM wiki_relation_evidence ORDER BY 1");
  }

  std::string on(int event) { return std::to_string(events[static_cast<size_t>(event)]); }

  std::vector<int64_t> events;
};

TEST_F(MoveEndpointTest, AMergeRekeysEveryRowOfTheOldNodeAndDropsRowsBetweenTheTwo) {
  relation("person-7", "person-3", events[0], "Nora works on Nora V");
  relation("person-9", "person-7", events[0], "Bo works on Nora");
  relation("person-7", "project-2", events[1], "Nora works on Atlas");
  relation("person-5", "project-2", events[1], "Ann works on Atlas");
  ASSERT_TRUE(move_endpoint(db_, StateTable::People, 7, 3, std::nullopt));
  EXPECT_EQ(rows(), (Rows{"person-3>project-2:" + on(1) + ":Nora works on Atlas",
                          "person-5>project-2:" + on(1) + ":Ann works on Atlas",
                          "person-9>person-3:" + on(0) + ":Bo works on Nora"}));
}

TEST_F(MoveEndpointTest, ASplitMovesOnlyTheRowsOfItsEvent) {
  relation("project-2", "project-4", events[0], "Atlas uses Ledger", "uses");
  relation("project-2", "project-4", events[1], "Atlas uses Ledger v2", "uses");
  ASSERT_TRUE(move_endpoint(db_, StateTable::Projects, 2, 8, events[1]));
  EXPECT_EQ(rows(), (Rows{"project-2>project-4:" + on(0) + ":Atlas uses Ledger",
                          "project-8>project-4:" + on(1) + ":Atlas uses Ledger v2"}));
}

TEST_F(MoveEndpointTest, ARelationTheTargetHasKeepsItsQuoteUnlessTheTargetsEvidenceQuotesTheMovedLine) {
  struct Case {
    std::string name;
    std::string target_evidence_quote;
    std::string kept;
  };
  const Case cases[] = {
      {"target quotes the moved line only", "yes, Bo works on Nora Vale today", "Bo works on Nora Vale"},
      {"target quotes both lines", "Bo works on N. Vale / Bo works on Nora Vale", "Bo works on N. Vale"},
      {"target quotes neither", "something else", "Bo works on N. Vale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::run_batch(db_, "SAVEPOINT each_case");
    relation("person-9", "person-3", events[0], "Bo works on N. Vale");
    relation("person-9", "person-7", events[0], "Bo works on Nora Vale");
    link("people", 3, events[0], c.target_evidence_quote);
    ASSERT_TRUE(move_endpoint(db_, StateTable::People, 7, 3, std::nullopt));
    EXPECT_EQ(rows(), (Rows{"person-9>person-3:" + on(0) + ":" + c.kept}));
    testing::run_batch(db_, "ROLLBACK TO each_case; RELEASE each_case");
  }
}

TEST_F(MoveEndpointTest, CommitmentsHaveNoNode) {
  relation("person-7", "person-3", events[0], "Nora works on Bo");
  ASSERT_TRUE(move_endpoint(db_, StateTable::Commitments, 7, 3, std::nullopt));
  EXPECT_EQ(rows().size(), 1u);
}

}  // namespace
}  // namespace ombrix_memory::wiki_relations
