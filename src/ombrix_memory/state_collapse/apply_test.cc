#include "ombrix_memory/state_collapse/apply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ombrix_memory/state_collapse/grouping.h"
#include "ombrix_memory/state_collapse/rows.h"
#include "ombrix_memory/state_collapse/test_rows.h"

namespace ombrix_memory::state_collapse {
namespace {

using state::StateTable;
using testing::column_texts;
using ::testing::ElementsAre;
using testing::run;
using testing::run_batch;

const std::string kContract = "Send the signed contract to the legal team";

class ApplyCollapseGroupTest : public CollapseMemoryTest {
 protected:
  std::string table_name(StateTable table) { return std::string(table.name()); }

  int64_t add(StateTable table, std::string_view description, int64_t event, int64_t created_at = 1000) {
    return table == StateTable::Commitments ? commitment(description, event, created_at)
                                            : loop(description, event, created_at);
  }

  uint64_t apply(StateTable table, const std::vector<int64_t>& ids, int64_t now = 5000) {
    auto folded = apply_collapse_group(db_, table, ids, now);
    EXPECT_TRUE(folded) << folded.error().to_string();
    return folded.value_or(0);
  }

  // `n` commitments saying `description`, each standing on `event`.
  std::vector<int64_t> repeats(std::string_view description, int64_t event, size_t n) {
    std::vector<int64_t> ids;
    for (size_t i = 0; i < n; ++i) ids.push_back(commitment(description, event));
    return ids;
  }

  // Every row of the table and every link, to show that nothing changed.
  std::vector<std::string> snapshot() {
    std::vector<std::string> rows = column_texts(
        db_,
        "SELECT id || ' ' || status || ' ' || created_at || ' ' || updated_at || ' ' || last_evidence_at || ' ' || "
        "ifnull(counterparty_id, '-') || ' ' || ifnull(due_at, '-') FROM commitments ORDER BY id");
    for (std::string link : column_texts(db_,
                                         "SELECT state_table || ' ' || state_id || ' ' || event_id FROM "
                                         "state_provenance ORDER BY id")) {
      rows.push_back(link);
    }
    return rows;
  }

  int64_t column(StateTable table, std::string_view name, int64_t id) {
    return count("SELECT " + std::string(name) + " FROM " + table_name(table) + " WHERE id = " + std::to_string(id));
  }
};

TEST_F(ApplyCollapseGroupTest, KeepsOneRowWithTheWholeGroupsEvidenceAndTimes) {
  for (StateTable table : {StateTable::Commitments, StateTable::OpenLoops}) {
    SCOPED_TRACE(table_name(table));
    run_batch(db_, "SAVEPOINT each_table");
    const int64_t early = capture("Q3 plan - Docs", "com.example.docs", "screen_text", std::nullopt, 1000);
    const int64_t late = capture("Q3 plan - Docs", "com.example.docs", "screen_ocr", std::nullopt, 7000);
    const int64_t middle = capture("Q3 plan - Docs", "com.example.docs", "capture", std::nullopt, 3000);
    const int64_t first = add(table, kContract, early, 4000);
    const int64_t second = add(table, kContract, late, 2000);
    const int64_t third = add(table, kContract + " before Friday", middle, 3000);
    link(table_name(table), third, early);  // an event the survivor already stands on
    run(db_, "UPDATE " + table_name(table) + " SET updated_at = 9000 WHERE id = ?1", first);

    EXPECT_EQ(apply(table, {first, second, third}, 5000), 2u);

    EXPECT_THAT(column_texts(db_, "SELECT id FROM " + table_name(table)), ElementsAre(std::to_string(first)));
    EXPECT_THAT(column_texts(db_, "SELECT event_id FROM state_provenance WHERE state_table = '" + table_name(table) +
                                      "' AND state_id = " + std::to_string(first) + " ORDER BY event_id"),
                ElementsAre(std::to_string(early), std::to_string(late), std::to_string(middle)))
        << "one link per event, all on the survivor";
    EXPECT_EQ(count("SELECT count(*) FROM state_provenance"), 3);
    EXPECT_EQ(column(table, "created_at", first), 2000);
    EXPECT_EQ(column(table, "last_evidence_at", first), 7000);
    EXPECT_EQ(column(table, "updated_at", first), 9001) << "moves on even when now is earlier";
    if (table == StateTable::OpenLoops) {
      EXPECT_EQ(column(table, "opened_at", first), 2000);
    }
    EXPECT_EQ(testing::scalar_text(db_, "SELECT description FROM " + table_name(table)), kContract);
    run_batch(db_, "ROLLBACK TO each_table; RELEASE each_table");
  }
}

TEST_F(ApplyCollapseGroupTest, ThePinnedRowSurvivesThenTheRewordedThenTheMostConfidentThenTheEarliest) {
  struct Case {
    const char* name;
    std::function<void(const std::vector<int64_t>&)> setup;
    size_t survivor;
  };
  const auto confidences = [this](double a, double b, double c) {
    return [this, a, b, c](const std::vector<int64_t>& ids) {
      run(db_, "UPDATE commitments SET confidence = ?2 WHERE id = ?1", ids[0], a);
      run(db_, "UPDATE commitments SET confidence = ?2 WHERE id = ?1", ids[1], b);
      run(db_, "UPDATE commitments SET confidence = ?2 WHERE id = ?1", ids[2], c);
    };
  };
  const Case cases[] = {
      {"pinned", [&](const std::vector<int64_t>& ids) { confidences(0.9, 0.9, 0.1)(ids), pin("commitments", ids[2]); },
       2},
      {"reworded",
       [&](const std::vector<int64_t>& ids) {
         confidences(0.9, 0.2, 0.9)(ids);
         run(db_, "UPDATE commitments SET wording_edited = 1 WHERE id = ?1", ids[1]);
       },
       1},
      {"most confident", confidences(0.6, 0.9, 0.8), 1},
      {"earliest", confidences(0.7, 0.7, 0.7), 0},
  };
  const int64_t page = capture();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_batch(db_, "SAVEPOINT each_case");
    const std::vector<int64_t> ids = repeats(kContract, page, 3);
    c.setup(ids);
    EXPECT_EQ(apply(StateTable::Commitments, ids), 2u);
    EXPECT_THAT(column_texts(db_, "SELECT id FROM commitments"), ElementsAre(std::to_string(ids[c.survivor])));
    run_batch(db_, "ROLLBACK TO each_case; RELEASE each_case");
  }
}

TEST_F(ApplyCollapseGroupTest, AnUnpinnedSurvivorTakesMissingLinksAndItsDueStatus) {
  const int64_t alice = add_person("Alice");
  const int64_t atlas = add_project("Atlas");
  const int64_t page = capture();
  struct Case {
    int64_t due_at;
    const char* status;
  };
  for (const Case c : {Case{4000, "overdue"}, Case{6000, "open"}}) {
    SCOPED_TRACE(c.status);
    run_batch(db_, "SAVEPOINT each_case");
    const int64_t survivor = commitment(kContract, page, 1000, 0.9);
    const int64_t folded = commitment(kContract, page, 1000, 0.5);
    run(db_, "UPDATE commitments SET counterparty_id = ?2 WHERE id = ?1", survivor, alice);
    run(db_, "UPDATE commitments SET counterparty_id = ?2, project_id = ?3, due_at = ?4 WHERE id = ?1", folded, alice,
        atlas, c.due_at);
    EXPECT_EQ(apply(StateTable::Commitments, {survivor, folded}, 5000), 1u);
    EXPECT_EQ(column(StateTable::Commitments, "counterparty_id", survivor), alice);
    EXPECT_EQ(column(StateTable::Commitments, "project_id", survivor), atlas);
    EXPECT_EQ(column(StateTable::Commitments, "due_at", survivor), c.due_at);
    EXPECT_EQ(testing::scalar_text(db_, "SELECT status FROM commitments"), c.status);
    run_batch(db_, "ROLLBACK TO each_case; RELEASE each_case");
  }
}

TEST_F(ApplyCollapseGroupTest, APinnedSurvivorKeepsItsOwnLinksAndStatus) {
  const int64_t alice = add_person("Alice");
  const int64_t page = capture();
  const int64_t late_page = capture("Q3 plan - Docs", "com.example.docs", "screen_text", std::nullopt, 8000);
  const int64_t folded = commitment(kContract, page, 1000, 0.9);
  const int64_t pinned = commitment(kContract, late_page, 3000, 0.1);
  pin("commitments", pinned);
  run(db_, "UPDATE commitments SET status = 'overdue' WHERE id = ?1", pinned);
  run(db_, "UPDATE commitments SET counterparty_id = ?2, due_at = 9000 WHERE id = ?1", folded, alice);

  EXPECT_EQ(apply(StateTable::Commitments, {folded, pinned}, 5000), 1u);
  EXPECT_THAT(column_texts(db_,
                           "SELECT id || ' ' || status || ' ' || ifnull(counterparty_id, '-') || ' ' || "
                           "ifnull(due_at, '-') || ' ' || created_at || ' ' || last_evidence_at FROM commitments"),
              ElementsAre(std::to_string(pinned) + " overdue - - 1000 8000"));
  EXPECT_EQ(count("SELECT count(*) FROM state_provenance WHERE state_id = " + std::to_string(pinned)), 2);
}

TEST_F(ApplyCollapseGroupTest, LeavesAGroupAloneOnceItNoLongerHolds) {
  const int64_t page = capture();
  struct Case {
    const char* name;
    std::function<void(const std::vector<int64_t>&)> change;
    std::function<std::vector<int64_t>(const std::vector<int64_t>&)> asked = [](const auto& ids) { return ids; };
  };
  const auto update = [this](const char* assignment) {
    return [this, assignment](const std::vector<int64_t>& ids) {
      run(db_, std::string("UPDATE commitments SET ") + assignment + " WHERE id = ?1", ids[1]);
    };
  };
  const Case cases[] = {
      {"one id", [](const auto&) {}, [](const auto& ids) { return std::vector<int64_t>{ids[0]}; }},
      {"an id twice", [](const auto&) {},
       [](const auto& ids) {
         return std::vector<int64_t>{ids[0], ids[0]};
       }},
      {"closed", update("status = 'done'")},
      {"aged", update("aged_at = 1")},
      {"merged", update("merged_into = 1")},
      {"tied to a horizon", update("horizon = 'short'")},
      {"reworded by someone else", update("description = 'book the room for the offsite in lisbon'")},
      {"reviewed",
       [this](const auto& ids) {
         run(db_, "UPDATE state_provenance SET batch_reviewed = 1 WHERE state_id = ?1", ids[1]);
       }},
      {"deleted",
       [this](const auto& ids) {
         run_batch(db_, "DELETE FROM state_provenance WHERE state_id = " + std::to_string(ids[1]) +
                            "; DELETE FROM commitments WHERE id = " + std::to_string(ids[1]));
       }},
      {"evidence from mail",
       [this](const auto& ids) { link("commitments", ids[1], capture("Inbox", "com.example.mail", "gmail")); }},
      {"both pinned", [this](const auto& ids) { pin("commitments", ids[0]), pin("commitments", ids[1]); }},
      {"a pair not specific",
       [this](const auto& ids) {
         run(db_, "UPDATE commitments SET description = 'send the deck now' WHERE id IN (?1, ?2)", ids[0], ids[1]);
       },
       [](const auto& ids) {
         return std::vector<int64_t>{ids[0], ids[1]};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_batch(db_, "SAVEPOINT each_case");
    const std::vector<int64_t> ids = repeats(kContract, page, 3);
    c.change(ids);
    const std::vector<std::string> before = snapshot();
    EXPECT_EQ(apply(StateTable::Commitments, c.asked(ids)), 0u);
    EXPECT_EQ(snapshot(), before);
    run_batch(db_, "ROLLBACK TO each_case; RELEASE each_case");
  }

  EXPECT_EQ(apply(StateTable::Commitments, repeats("send the deck now", page, 3)), 2u)
      << "three vague repeats still fold";
}

TEST_F(ApplyCollapseGroupTest, AFailureLeavesNoPartOfTheFold) {
  const int64_t page = capture();
  const int64_t other = capture("Q3 plan - Docs", "com.example.docs", "screen_text", std::nullopt, 2000);
  const int64_t first = commitment(kContract, page);
  const int64_t second = commitment(kContract, other);
  run_batch(db_,
            "CREATE TEMP TRIGGER refuse_delete BEFORE DELETE ON commitments BEGIN SELECT RAISE(ABORT, 'refused'); "
            "END");
  const std::vector<std::string> before = snapshot();

  EXPECT_FALSE(apply_collapse_group(db_, StateTable::Commitments, std::vector<int64_t>{first, second}, 5000));
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(db_.is_autocommit());

  // Inside the caller's transaction only the fold is undone.
  run_batch(db_, "BEGIN");
  run(db_, "UPDATE commitments SET confidence = 0.9 WHERE id = ?1", first);
  const std::vector<std::string> held = snapshot();
  EXPECT_FALSE(apply_collapse_group(db_, StateTable::Commitments, std::vector<int64_t>{first, second}, 5000));
  EXPECT_EQ(snapshot(), held);
  EXPECT_FALSE(db_.is_autocommit());
  run_batch(db_, "COMMIT");
  EXPECT_EQ(count("SELECT confidence = 0.9 FROM commitments WHERE id = " + std::to_string(first)), 1);
}

// What the loop storage does at maintenance: load, group, apply each group.
TEST_F(ApplyCollapseGroupTest, CollapsingTouchesOnlyTheRowsInScope) {
  const int64_t docs = capture();
  const int64_t board = capture("Sprint board - Tracker", "com.example.tracker");
  const std::vector<int64_t> contract = repeats(kContract, docs, 2);
  const std::vector<int64_t> review = repeats("Review the sprint board with the design team", board, 3);

  const auto collapse = [&](Scope scope) {
    auto rows = CollapseRows::load(db_, StateTable::Commitments, scope);
    EXPECT_TRUE(rows);
    uint64_t folded = 0;
    for (const std::vector<int64_t>& group : std::move(*rows).groups()) {
      folded += apply(StateTable::Commitments, group);
    }
    return folded;
  };
  const std::vector<int64_t> none;
  EXPECT_EQ(collapse(none), 0u);
  EXPECT_EQ(count("SELECT count(*) FROM commitments"), 5);
  EXPECT_EQ(collapse(review), 2u);
  EXPECT_THAT(column_texts(db_, "SELECT id FROM commitments"),
              ElementsAre(std::to_string(contract[0]), std::to_string(contract[1]), std::to_string(review[0])));
  EXPECT_EQ(collapse(std::nullopt), 1u);
  EXPECT_THAT(column_texts(db_, "SELECT id FROM commitments"),
              ElementsAre(std::to_string(contract[0]), std::to_string(review[0])));
}

}  // namespace
}  // namespace ombrix_memory::state_collapse
