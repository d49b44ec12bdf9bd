#include "ombrix_memory/state_split/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/state_merge/merge.h"
#include "ombrix_memory/state_split/blocks.h"
#include "ombrix_memory/testing/state_rows.h"
#include "ombrix_memory/testing/state_snapshot.h"

namespace ombrix_memory::state_split {
namespace {

using state::StateTable;
using state_edit::Refusal;
using state_merge::Answer;
using state_merge::NotFound;
using testing::column_texts;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;
using Texts = std::vector<std::string>;

constexpr int64_t kNow = 50'000;

// Nora Vale stands on four events: two of her and two of a namesake the
// extraction fused with her (events[2] and events[3]).
class SplitTest : public testing::StateMemoryTest {
 protected:
  SplitTest() {
    for (int i = 0; i < 4; ++i) events.push_back(add_event("Nora said something", 1'000 + 100 * i));
    nora = add_person("Nora Vale");
    run(db_,
        "UPDATE people SET aliases = '[\"Nora\",\"NV\"]', emails = '[\"nora@vale.example\",\"nv@other.example\"]', "
        "handles = '[\"@nv\"]' WHERE id = ?1",
        nora);
    for (int64_t event : events) link("people", nora, event, "Nora said something");
  }

  Answer<SplitOutcome> split_off(SplitRequest request) {
    auto answer = split(db_, request, kNow);
    EXPECT_TRUE(answer) << answer.error().to_string();
    return answer.value_or(NotFound{});
  }

  SplitRequest namesake(std::vector<std::string> aliases = {}) {
    return {StateTable::People, nora, "  Nora Vale (design)  ", {events[2], events[3]}, std::move(aliases)};
  }

  std::string person(int64_t id) {
    return scalar_text(db_,
                       "SELECT display_name || '|' || COALESCE(aliases, '-') || '|' || COALESCE(emails, '-') || '|' "
                       "|| COALESCE(handles, '-') || '|' || confidence || '|' || user_pinned || '|' || "
                       "COALESCE(user_edited_at, '-') || '|' || last_evidence_at FROM people WHERE id = ?1",
                       id);
  }

  std::vector<int64_t> events;
  int64_t nora = 0;
};

TEST_F(SplitTest, MovesExactlyTheChosenEvidenceAndIdentifiersToANewConfirmedRecord) {
  const Answer<SplitOutcome> answer = split_off(namesake({"NV@OTHER.EXAMPLE", "nv"}));
  ASSERT_TRUE(std::holds_alternative<SplitOutcome>(answer));
  const SplitOutcome outcome = std::get<SplitOutcome>(answer);
  EXPECT_EQ(outcome, (SplitOutcome{outcome.new_id, 2, 2, 0}));
  EXPECT_EQ(person(outcome.new_id),
            R"(Nora Vale (design)|["NV"]|["nv@other.example"]|-|1.0|1|50000|1300)");
  EXPECT_EQ(person(nora), R"(Nora Vale|["Nora"]|["nora@vale.example"]|["@nv"]|1.0|1|50000|1100)");
  EXPECT_EQ(column_texts(db_, "SELECT state_id || ':' || event_id FROM state_provenance ORDER BY event_id"),
            (Texts{std::to_string(nora) + ":" + std::to_string(events[0]),
                   std::to_string(nora) + ":" + std::to_string(events[1]),
                   std::to_string(outcome.new_id) + ":" + std::to_string(events[2]),
                   std::to_string(outcome.new_id) + ":" + std::to_string(events[3])}));
  EXPECT_EQ(column_texts(db_, "SELECT kept_id || '>' || split_id || '@' || created_at FROM state_merge_blocks"),
            (Texts{std::to_string(nora) + ">" + std::to_string(outcome.new_id) + "@50000"}));
  EXPECT_EQ(column_texts(db_, "SELECT event_id FROM state_split_events ORDER BY event_id"),
            (Texts{std::to_string(events[2]), std::to_string(events[3])}));
  // The two are kept apart from now on.
  EXPECT_EQ(state_merge::merge(db_, {StateTable::People, {nora, outcome.new_id}}, kNow + 1).value(),
            (Answer<state_merge::MergeOutcome>{
                Refusal{"these records cannot be merged: you split them apart, or edited both by hand"}}));
}

TEST_F(SplitTest, WithoutIdentifiersThePersonsListsStayAsStored) {
  run(db_, "UPDATE people SET aliases = '[ \"Nora\", 3 ]' WHERE id = ?1", nora);
  const Texts before = column_texts(db_, "SELECT aliases || emails || handles FROM people");
  ASSERT_TRUE(std::holds_alternative<SplitOutcome>(split_off(namesake())));
  EXPECT_EQ(column_texts(db_, "SELECT aliases || emails || handles FROM people WHERE id = " + std::to_string(nora)),
            before);
}

TEST_F(SplitTest, AListThatIsNoListOfNamesSurvivesAnotherListLosingAnEntry) {
  run(db_, "UPDATE people SET aliases = '[\"Nora\", 3]' WHERE id = ?1", nora);
  ASSERT_TRUE(std::holds_alternative<SplitOutcome>(split_off(namesake({"@nv"}))));
  EXPECT_EQ(scalar_text(db_, "SELECT aliases FROM people WHERE id = ?1", nora), R"(["Nora", 3])");
  EXPECT_EQ(scalar_text(db_, "SELECT handles FROM people WHERE id = ?1", nora), "<null>");
}

TEST_F(SplitTest, RefusalsAndMissingRecordsWriteNothing) {
  const int64_t other = add_person("Bo");
  const int64_t elsewhere = add_event("Bo said hi");
  link("people", other, elsewhere);
  const Texts before = testing::state_snapshot(db_);
  const auto with = [&](auto change) {
    SplitRequest request = namesake();
    change(request);
    return request;
  };
  struct Case {
    std::string name;
    SplitRequest request;
    Answer<SplitOutcome> answer;
  };
  const Case cases[] = {
      {"every event", with([&](SplitRequest& r) { r.event_ids = events; }),
       Refusal{"invalid split: nothing would be left"}},
      {"another record's event", with([&](SplitRequest& r) { r.event_ids.push_back(elsewhere); }),
       Refusal{"invalid split: event not linked to this record"}},
      {"an identifier of someone else", with([&](SplitRequest& r) { r.aliases = {"NV", "Bo"}; }),
       Refusal{"invalid split: alias not on this record"}},
      {"a name of white space only", with([&](SplitRequest& r) { r.name = " \u200b "; }),
       Refusal{"invalid empty text"}},
      {"a name too long", with([&](SplitRequest& r) { r.name = std::string(513, 'n'); }),
       Refusal{"invalid text too long"}},
      {"no events", with([&](SplitRequest& r) { r.event_ids.clear(); }), Refusal{"invalid split: no events chosen"}},
      {"a loop", with([&](SplitRequest& r) { r.table = StateTable::OpenLoops; }), Refusal{"invalid table for split"}},
      {"identifiers of a project", with([&](SplitRequest& r) { r.table = StateTable::Projects, r.aliases = {"NV"}; }),
       Refusal{"invalid field for table"}},
      {"no such person", with([&](SplitRequest& r) { r.id = 999; }), NotFound{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(split_off(c.request), c.answer);
    EXPECT_EQ(testing::state_snapshot(db_), before);
  }
}

TEST_F(SplitTest, WorkFollowsOnlyWhenAllItsEvidenceMoved) {
  const auto commitment = [&](std::vector<int64_t> evidence) {
    const int64_t id = add_commitment("send the deck");
    run(db_, "UPDATE commitments SET counterparty_id = ?1 WHERE id = ?2", nora, id);
    for (int64_t event : evidence) link("commitments", id, event);
    return id;
  };
  const int64_t moved = commitment({events[2], events[3]});
  const int64_t partly = commitment({events[2], events[0]});
  const int64_t unsupported = commitment({});
  const int64_t loop = add_open_loop("reply to Nora", "open", nora);
  link("open_loops", loop, events[3]);
  const Answer<SplitOutcome> answer = split_off(namesake());
  ASSERT_TRUE(std::holds_alternative<SplitOutcome>(answer));
  const int64_t created = std::get<SplitOutcome>(answer).new_id;
  EXPECT_EQ(std::get<SplitOutcome>(answer).links_moved, 2);
  EXPECT_EQ(scalar_int(db_, "SELECT counterparty_id FROM commitments WHERE id = ?1", moved), created);
  EXPECT_EQ(scalar_int(db_, "SELECT updated_at FROM commitments WHERE id = ?1", moved), kNow);
  EXPECT_EQ(scalar_int(db_, "SELECT counterparty_id FROM commitments WHERE id = ?1", partly), nora);
  EXPECT_EQ(scalar_int(db_, "SELECT counterparty_id FROM commitments WHERE id = ?1", unsupported), nora);
  EXPECT_EQ(scalar_int(db_, "SELECT counterparty_id FROM open_loops WHERE id = ?1", loop), created);
}

TEST_F(SplitTest, RelationEvidenceOfTheMovedEventsMovesWithThem) {
  run(db_,
      "INSERT INTO wiki_relation_evidence (from_key, to_key, kind, event_id, quote) VALUES "
      "('person-' || ?1, 'project-1', 'works_on', ?2, 'kept'), ('person-' || ?1, 'project-1', 'works_on', ?3, 'moved')",
      nora, events[0], events[2]);
  const Answer<SplitOutcome> answer = split_off(namesake());
  ASSERT_TRUE(std::holds_alternative<SplitOutcome>(answer));
  EXPECT_EQ(column_texts(db_, "SELECT from_key || ':' || quote FROM wiki_relation_evidence ORDER BY quote"),
            (Texts{"person-" + std::to_string(nora) + ":kept",
                   "person-" + std::to_string(std::get<SplitOutcome>(answer).new_id) + ":moved"}));
}

TEST_F(SplitTest, AProjectSplitKeepsTheStatusAndAFreedIdIsNeverTakenAgain) {
  const int64_t atlas = add_project("Atlas");
  run(db_, "UPDATE projects SET status = 'paused' WHERE id = ?1", atlas);
  for (int64_t event : events) link("projects", atlas, event);
  const SplitRequest request{StateTable::Projects, atlas, "Atlas mobile", {events[3]}, {}};
  const Answer<SplitOutcome> first = split_off(request);
  ASSERT_TRUE(std::holds_alternative<SplitOutcome>(first));
  const int64_t first_id = std::get<SplitOutcome>(first).new_id;
  EXPECT_EQ(scalar_text(db_, "SELECT name || '|' || status || '|' || user_pinned FROM projects WHERE id = ?1",
                        first_id),
            "Atlas mobile|paused|1");
  // The user deletes the new project, then splits again: the freed id is
  // still named by the first split's block and moved events.
  run(db_, "DELETE FROM projects WHERE id = ?1", first_id);
  const Answer<SplitOutcome> second = split_off({StateTable::Projects, atlas, "Atlas web", {events[2]}, {}});
  ASSERT_TRUE(std::holds_alternative<SplitOutcome>(second));
  EXPECT_GT(std::get<SplitOutcome>(second).new_id, first_id);
}

}  // namespace
}  // namespace ombrix_memory::state_split
