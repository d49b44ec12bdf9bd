#include "ombrix_memory/state_edit/edits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/state_edit/event_ts.h"
#include "ombrix_memory/state_edit/suppressions.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state_edit {
namespace {

using state::StateTable;
using testing::column_texts;
using testing::scalar_int;
using testing::scalar_text;

constexpr int64_t kNow = 7000;

std::string repeated(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

class StateEditTest : public testing::StateMemoryTest {
 protected:
  StateEditTest() {
    evidence = add_event("Ann will send the deck on Friday", 1000);
    ann = add_person("Ann");
    atlas = add_project("Atlas");
    deck = add_commitment("send the deck");
    loop = add_open_loop("reply to Ann", "open", ann);
    testing::run(db_, "UPDATE commitments SET counterparty_id = ?1 WHERE id = ?2", ann, deck);
    for (auto [table, id] :
         {std::pair{"people", ann}, {"projects", atlas}, {"commitments", deck}, {"open_loops", loop}}) {
      link(table, id, evidence);
    }
  }

  EditOutcome<bool> update(StateTable table, int64_t id, const StatePatch& patch, int64_t now = kNow) {
    auto updated = update_state(db_, table, id, patch, now);
    EXPECT_TRUE(updated) << updated.error().to_string();
    return updated.value_or(EditOutcome<bool>(std::unexpect, Refusal{"<database error>"}));
  }

  bool remove(StateTable table, int64_t id, int64_t now = kNow) {
    auto deleted = delete_state(db_, table, id, now);
    EXPECT_TRUE(deleted) << deleted.error().to_string();
    return deleted.value_or(false);
  }

  std::string text(const std::string& sql) { return scalar_text(db_, sql); }
  int64_t count(const std::string& sql) { return scalar_int(db_, sql); }

  // Every stored fact an edit could touch, including the search-document
  // journal the triggers write, so a test sees any write that was kept.
  std::vector<std::string> world() {
    return column_texts(
        db_,
        "SELECT 'person ' || id || quote(display_name) || quote(aliases) || quote(emails) || quote(handles) || "
        "quote(relationship_summary) || quote(interaction_channel) || confidence || base_confidence || user_pinned "
        "|| quote(user_edited_at) || wording_edited || updated_at FROM people "
        "UNION ALL SELECT 'project ' || id || quote(name) || quote(summary) || status || confidence || user_pinned "
        "|| quote(user_edited_at) || wording_edited || updated_at FROM projects "
        "UNION ALL SELECT 'commitment ' || id || quote(description) || status || quote(due_at) || "
        "quote(deferred_until) || quote(counterparty_id) || confidence || user_pinned || quote(user_edited_at) || "
        "wording_edited || updated_at FROM commitments "
        "UNION ALL SELECT 'loop ' || id || quote(description) || status || quote(deferred_until) || "
        "quote(counterparty_id) || confidence || user_pinned || quote(user_edited_at) || wording_edited || "
        "updated_at FROM open_loops "
        "UNION ALL SELECT 'link ' || state_table || state_id || event_id FROM state_provenance "
        "UNION ALL SELECT 'dispute ' || earlier_id || later_id FROM state_disputes "
        "UNION ALL SELECT 'suppression ' || state_table || match_digest || reason || suppressed_at "
        "FROM state_suppressions "
        "UNION ALL SELECT 'journal ' || source_table || source_id FROM search_document_invalidations");
  }

  int64_t evidence = 0;
  int64_t ann = 0;
  int64_t atlas = 0;
  int64_t deck = 0;
  int64_t loop = 0;
};

TEST_F(StateEditTest, CreateWritesAPinnedRowOfTheUsersWithoutEvidence) {
  // Creating neither consults nor writes suppressions: the user may write back what they deleted.
  ASSERT_TRUE(suppress(db_, StateTable::Commitments, "call the bank", SuppressionReason::Deleted, kNow));

  auto commitment = create_state(db_, {StateTable::Commitments, "  call the bank\u200b ", 86400000, ann}, kNow);
  ASSERT_TRUE(commitment) << commitment.error().to_string();
  ASSERT_TRUE(*commitment && **commitment);
  const std::string id = std::to_string(***commitment);
  EXPECT_EQ(text("SELECT direction || '|' || counterparty_id || '|' || description || '|' || due_at || '|' || status "
                 "|| '|' || confidence || '|' || base_confidence || '|' || user_pinned || '|' || wording_edited || '|' "
                 "|| created_at || '|' || updated_at || '|' || last_evidence_at || '|' || user_edited_at "
                 "FROM commitments WHERE id = " +
                 id),
            "mine|" + std::to_string(ann) + "|call the bank|86400000|open|1.0|1.0|1|1|7000|7000|7000|7000");

  auto open_loop = create_state(db_, {StateTable::OpenLoops, "chase the invoice", std::nullopt, std::nullopt}, kNow);
  ASSERT_TRUE(open_loop) << open_loop.error().to_string();
  ASSERT_TRUE(*open_loop && **open_loop);
  EXPECT_EQ(text("SELECT kind || '|' || quote(counterparty_id) || '|' || description || '|' || opened_at || '|' || "
                 "staleness_days || '|' || status || '|' || confidence || '|' || base_confidence || '|' || user_pinned "
                 "|| '|' || wording_edited || '|' || created_at || '|' || last_evidence_at || '|' || user_edited_at "
                 "FROM open_loops WHERE id = " +
                 std::to_string(***open_loop)),
            "other|NULL|chase the invoice|7000|0|open|1.0|1.0|1|1|7000|7000|7000");

  EXPECT_EQ(count("SELECT count(*) FROM state_provenance WHERE (state_table = 'commitments' AND state_id = " + id +
                  ") OR (state_table = 'open_loops' AND state_id = " + std::to_string(***open_loop) + ")"),
            0);
  EXPECT_EQ(count("SELECT count(*) FROM state_suppressions"), 1);
}

TEST_F(StateEditTest, CreateRefusedOrForAMissingPersonWritesNothing) {
  struct Case {
    StateCreateRequest request;
    EditOutcome<std::optional<int64_t>> outcome;
  };
  const Case cases[] = {
      {{StateTable::Commitments, " \u200b ", std::nullopt, std::nullopt},
       std::unexpected(Refusal{"invalid empty text"})},
      {{StateTable::OpenLoops, repeated("a", 4001), std::nullopt, std::nullopt},
       std::unexpected(Refusal{"invalid text too long"})},
      {{StateTable::People, "Ann", std::nullopt, std::nullopt}, std::unexpected(Refusal{"invalid table"})},
      {{StateTable::OpenLoops, "chase", 5, std::nullopt}, std::unexpected(Refusal{"invalid field for table"})},
      {{StateTable::Commitments, "call Bob", std::nullopt, 999}, std::nullopt},
  };
  const std::vector<std::string> before = world();
  for (const Case& c : cases) {
    auto created = create_state(db_, c.request, kNow);
    ASSERT_TRUE(created) << created.error().to_string();
    EXPECT_EQ(*created, c.outcome) << c.request.description;
  }
  EXPECT_EQ(world(), before);
  auto long_text = create_state(db_, {StateTable::OpenLoops, repeated("日", 4000), std::nullopt, std::nullopt}, kNow);
  ASSERT_TRUE(long_text) << long_text.error().to_string();
  EXPECT_TRUE(*long_text && **long_text) << "the limit counts characters, not bytes";
}

TEST_F(StateEditTest, UpdateRefusesBeforeWritingAnything) {
  struct Case {
    const char* name;
    StateTable table;
    StatePatch patch;
    std::string refusal;
  };
  std::vector<std::string> too_many;
  for (int i = 0; i < 21; ++i) too_many.push_back("alias " + std::to_string(i));
  const Case cases[] = {
      {"nothing to change", StateTable::People, {}, "invalid empty edit"},
      {"a person has no status", StateTable::People, {.status = "open"}, "invalid status"},
      {"a person has no due time",
       StateTable::People,
       {.due_at = Clearable<int64_t>{std::in_place}},
       "invalid field for table"},
      {"the field is checked before the status",
       StateTable::People,
       {.status = "open", .deferred_until = Clearable<int64_t>{5}},
       "invalid field for table"},
      {"a project has no description", StateTable::Projects, {.description = "x"}, "invalid field for table"},
      {"a commitment has no name", StateTable::Commitments, {.name = "x"}, "invalid field for table"},
      {"an open loop has no due time",
       StateTable::OpenLoops,
       {.due_at = Clearable<int64_t>{5}},
       "invalid field for table"},
      {"aliases are a person's",
       StateTable::Projects,
       {.aliases = std::vector<std::string>{"A"}},
       "invalid field for table"},
      {"status is compared exactly", StateTable::Commitments, {.status = "Done"}, "invalid status"},
      {"a project's status", StateTable::Projects, {.status = "closed"}, "invalid status"},
      {"an open loop's status", StateTable::OpenLoops, {.status = "done"}, "invalid status"},
      {"a blank name", StateTable::People, {.name = "   "}, "invalid empty text"},
      {"a blank description", StateTable::Commitments, {.description = "\u200b"}, "invalid empty text"},
      {"a long name", StateTable::Projects, {.name = repeated("n", 513)}, "invalid text too long"},
      {"a long description", StateTable::OpenLoops, {.description = repeated("d", 4001)}, "invalid text too long"},
      {"a long summary",
       StateTable::People,
       {.summary = Clearable<std::string>{repeated("s", 4001)}},
       "invalid text too long"},
      {"a long channel",
       StateTable::People,
       {.channel = Clearable<std::string>{repeated("c", 41)}},
       "invalid text too long"},
      {"a long list entry",
       StateTable::People,
       {.emails = std::vector<std::string>{repeated("e", 201)}},
       "invalid text too long"},
      {"too many entries", StateTable::People, {.handles = too_many}, "invalid too many entries"},
      {"a later text refuses what an earlier one allowed",
       StateTable::People,
       {.name = "Ann Lee", .aliases = too_many},
       "invalid too many entries"},
  };
  const std::vector<std::string> before = world();
  for (const Case& c : cases) {
    const int64_t id = c.table == StateTable::People        ? ann
                       : c.table == StateTable::Projects    ? atlas
                       : c.table == StateTable::Commitments ? deck
                                                            : loop;
    EXPECT_EQ(update(c.table, id, c.patch), std::unexpected(Refusal{c.refusal})) << c.name;
  }
  EXPECT_EQ(world(), before);
}

TEST_F(StateEditTest, UpdateOfAPersonCleansItsTextsAndLists) {
  std::vector<std::string> aliases = {"Bob", "bob", "  ", "Robert"};
  StatePatch patch{.name = " Robert Lee ",
                   .summary = Clearable<std::string>{" \t "},
                   .aliases = aliases,
                   .emails = std::vector<std::string>{},
                   .handles = std::vector<std::string>{"@rob\u200b", "@Rob", "\"quoted\""},
                   .channel = Clearable<std::string>{" slack "}};
  testing::run(db_,
               "UPDATE people SET relationship_summary = 'old', emails = '[\"a@example.com\"]', "
               "extraction_key = 'ann' WHERE id = ?1",
               ann);
  EXPECT_EQ(update(StateTable::People, ann, patch), true);
  EXPECT_EQ(text("SELECT display_name || '|' || quote(relationship_summary) || '|' || aliases || '|' || quote(emails) "
                 "|| '|' || handles || '|' || interaction_channel || '|' || confidence || '|' || base_confidence || "
                 "'|' || user_pinned || '|' || user_edited_at || '|' || updated_at || '|' || wording_edited "
                 "FROM people WHERE id = " +
                 std::to_string(ann)),
            R"(Robert Lee|NULL|["Bob","Robert"]|NULL|["@rob","\"quoted\""]|slack|1.0|1.0|1|7000|7000|1)");
  EXPECT_EQ(count("SELECT count(*) FROM state_suppressions"), 0) << "a renamed person keeps its extraction key";

  // 25 entries, 6 of them repeats apart from letter case: 19 kept.
  std::vector<std::string> many;
  for (int i = 0; i < 19; ++i) many.push_back("name" + std::to_string(i));
  for (int i = 0; i < 6; ++i) many.push_back("NAME" + std::to_string(i));
  EXPECT_EQ(update(StateTable::People, ann, {.aliases = many}), true);
  EXPECT_EQ(count("SELECT json_array_length(aliases) FROM people WHERE id = " + std::to_string(ann)), 19);

  // Null clears a summary, a channel and a list alike; the limit counts the cleaned name.
  const std::string name = repeated("a\u200b", 512);
  EXPECT_EQ(update(StateTable::People, ann,
                   {.name = name,
                    .summary = Clearable<std::string>{std::in_place},
                    .aliases = std::vector<std::string>{},
                    .channel = Clearable<std::string>{std::in_place}}),
            true);
  EXPECT_EQ(text("SELECT display_name || '|' || quote(relationship_summary) || '|' || quote(aliases) || '|' || "
                 "quote(interaction_channel) FROM people WHERE id = " +
                 std::to_string(ann)),
            repeated("a", 512) + "|NULL|NULL|NULL");
}

TEST_F(StateEditTest, PinningADateStatusOrListKeepsTheOldEvidenceValid) {
  struct Case {
    const char* name;
    StateTable table;
    int64_t* id;
    StatePatch patch;
    std::string column;
    std::string stored;
  };
  const Case cases[] = {
      {"a commitment's status", StateTable::Commitments, &deck, {.status = "done"}, "status", "done"},
      {"a commitment's due time",
       StateTable::Commitments,
       &deck,
       {.due_at = Clearable<int64_t>{86400000}},
       "due_at",
       "86400000"},
      {"a cleared due time",
       StateTable::Commitments,
       &deck,
       {.due_at = Clearable<int64_t>{std::in_place}},
       "quote(due_at)",
       "NULL"},
      {"an open loop's snooze",
       StateTable::OpenLoops,
       &loop,
       {.deferred_until = Clearable<int64_t>{9000}},
       "deferred_until",
       "9000"},
      {"a project's status", StateTable::Projects, &atlas, {.status = "paused"}, "status", "paused"},
      {"a person's handles",
       StateTable::People,
       &ann,
       {.handles = std::vector<std::string>{"@ann"}},
       "handles",
       R"(["@ann"])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::run_batch(db_, "SAVEPOINT each_case");
    const std::string row = std::string(c.table.name()) + " WHERE id = " + std::to_string(*c.id);
    EXPECT_EQ(update(c.table, *c.id, c.patch), true);
    EXPECT_EQ(text("SELECT (" + c.column + ") || '' FROM " + row), c.stored);
    EXPECT_EQ(text("SELECT confidence || '|' || base_confidence || '|' || user_pinned || '|' || user_edited_at || '|' "
                   "|| updated_at || '|' || wording_edited FROM " +
                   row),
              "1.0|1.0|1|7000|7000|0");
    EXPECT_EQ(count("SELECT count(*) FROM state_provenance"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM state_suppressions"), 0);
    testing::run_batch(db_, "ROLLBACK TO each_case; RELEASE each_case");
  }
}

TEST_F(StateEditTest, ANewDescriptionSuppressesTheOldOne) {
  EXPECT_EQ(update(StateTable::Commitments, deck, {.description = " send the deck "}, 6000), true);
  EXPECT_EQ(text("SELECT description || '|' || wording_edited || '|' || user_pinned FROM commitments WHERE id = " +
                 std::to_string(deck)),
            "send the deck|1|1");
  EXPECT_EQ(count("SELECT count(*) FROM state_suppressions"), 0) << "the same text, cleaned, is no rewording";

  EXPECT_EQ(update(StateTable::Commitments, deck, {.description = "send the Q3 deck"}), true);
  EXPECT_EQ(text("SELECT description FROM commitments WHERE id = " + std::to_string(deck)), "send the Q3 deck");
  EXPECT_EQ(column_texts(db_,
                         "SELECT state_table || ' ' || match_digest || ' ' || reason || ' ' || suppressed_at "
                         "FROM state_suppressions"),
            std::vector<std::string>{"commitments " + suppression_digest(StateTable::Commitments, "send the deck") +
                                     " edited 7000"});
  EXPECT_EQ(count("SELECT count(*) FROM state_provenance WHERE state_table = 'commitments'"), 1)
      << "the links stay; readers weigh them by wording_edited";

  EXPECT_EQ(update(StateTable::OpenLoops, loop, {.description = "reply to Ann about Atlas", .status = "closed"}), true);
  EXPECT_EQ(count("SELECT count(*) FROM state_suppressions WHERE state_table = 'open_loops' AND reason = 'edited'"), 1);
}

TEST_F(StateEditTest, AnIdWithNoRowIsNeitherUpdatedNorDeleted) {
  const std::vector<std::string> before = world();
  for (StateTable table : state::kStateTables) {
    SCOPED_TRACE(std::string(table.name()));
    const StatePatch patch = table == StateTable::People || table == StateTable::Projects
                                 ? StatePatch{.name = "x"}
                                 : StatePatch{.description = "x"};
    EXPECT_EQ(update(table, 999, patch), false);
    EXPECT_FALSE(remove(table, 999));
  }
  EXPECT_EQ(world(), before);
}

TEST_F(StateEditTest, DeletingSuppressesTheBeliefAgainstItsOldEvidenceOnly) {
  testing::run(db_,
               "INSERT INTO state_disputes (state_table, field, earlier_id, later_id, created_at) "
               "VALUES ('commitments', 'due_at', ?1, ?2, 1), ('commitments', 'due_at', ?2, ?1, 1)",
               add_commitment("send the deck by Monday"), deck);
  ASSERT_TRUE(remove(StateTable::Commitments, deck, 5000));
  EXPECT_EQ(count("SELECT count(*) FROM commitments WHERE id = " + std::to_string(deck)), 0);
  EXPECT_EQ(count("SELECT count(*) FROM state_provenance WHERE state_table = 'commitments'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM state_disputes"), 0) << "on either side";
  EXPECT_EQ(text("SELECT reason || ' ' || suppressed_at FROM state_suppressions"), "deleted 5000");

  // The extraction asks with the text it would store and the time of its evidence.
  auto old_ts = event_ts(db_, evidence);
  ASSERT_TRUE(old_ts && *old_ts);
  EXPECT_EQ(is_suppressed(db_, StateTable::Commitments, "send the deck", **old_ts), true);
  EXPECT_EQ(is_suppressed(db_, StateTable::Commitments, "send the deck", 5000), true);
  auto said_again = event_ts(db_, add_event("Ann: please send the deck", 5001));
  ASSERT_TRUE(said_again && *said_again);
  EXPECT_EQ(is_suppressed(db_, StateTable::Commitments, "send the deck", **said_again), false);

  // Deleted again, under the same words: one suppression, at the later time.
  const int64_t again = add_commitment("send the deck");
  ASSERT_TRUE(remove(StateTable::Commitments, again, 9000));
  EXPECT_EQ(text("SELECT count(*) || ' ' || max(suppressed_at) FROM state_suppressions"), "1 9000");
}

TEST_F(StateEditTest, DeletingAPersonOrProjectSuppressesOnlyAnExtractionKey) {
  ASSERT_TRUE(remove(StateTable::People, ann));
  EXPECT_EQ(count("SELECT count(*) FROM people"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM state_suppressions"), 0) << "no extraction key, no identity text";
  EXPECT_EQ(text("SELECT quote(counterparty_id) FROM commitments WHERE id = " + std::to_string(deck)), "NULL");
  EXPECT_EQ(text("SELECT quote(counterparty_id) FROM open_loops WHERE id = " + std::to_string(loop)), "NULL");

  testing::run(db_, "UPDATE projects SET extraction_key = 'atlas' WHERE id = ?1", atlas);
  ASSERT_TRUE(remove(StateTable::Projects, atlas));
  EXPECT_EQ(text("SELECT state_table || ' ' || reason FROM state_suppressions"), "projects deleted");
  EXPECT_EQ(is_suppressed(db_, StateTable::Projects, "atlas", 1000), true);
}

TEST_F(StateEditTest, AFailedSuppressionUndoesTheWholeEdit) {
  // The edit's last write fails: nothing of the removal or the rewording may remain.
  testing::run_batch(db_,
                     "CREATE TEMP TRIGGER refuse_suppression BEFORE INSERT ON main.state_suppressions "
                     "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
  const std::vector<std::string> before = world();
  EXPECT_FALSE(delete_state(db_, StateTable::OpenLoops, loop, kNow));
  EXPECT_FALSE(update_state(db_, StateTable::Commitments, deck, {.description = "send the Q3 deck"}, kNow));
  EXPECT_EQ(world(), before);
  EXPECT_TRUE(db_.is_autocommit()) << "nothing left open";
}

// What the operations behind "state.update", "state.delete" and "state.create"
// do with a request text: parse it, then edit, passing a refusal on as it is.
class StateRequestTest : public StateEditTest {
 protected:
  std::string apply(std::string_view verb, std::string_view text) {
    if (verb == "create") {
      auto request = parse_create_request(text);
      if (!request) return request.error().message;
      auto created = create_state(db_, *request, kNow);
      if (!created) return "error " + created.error().to_string();
      if (!*created) return created->error().message;
      return **created ? "created" : "no person";
    }
    auto request = parse_request(text);
    if (!request) return request.error().message;
    if (verb == "delete") {
      auto deleted = delete_state(db_, request->table, request->id, kNow);
      if (!deleted) return "error " + deleted.error().to_string();
      return *deleted ? "deleted" : "no row";
    }
    auto updated = update_state(db_, request->table, request->id, request->patch, kNow);
    if (!updated) return "error " + updated.error().to_string();
    if (!*updated) return updated->error().message;
    return **updated ? "updated" : "no row";
  }

  std::vector<std::string> schema() { return column_texts(db_, "SELECT name FROM sqlite_master ORDER BY name"); }
};

TEST_F(StateRequestTest, ARefusedRequestChangesNothing) {
  const std::string person = std::to_string(ann);
  struct Case {
    std::string verb;
    std::string text;
    std::string outcome;
  };
  const Case cases[] = {
      {"update", R"({"table": "people", "id": )" + person + ",", "invalid state request"},
      {"update", R"({"table": "people; DROP TABLE people; --", "id": 1, "name": "x"})", "invalid table"},
      {"delete", R"({"table": "sqlite_master", "id": 1})", "invalid table"},
      {"update", R"({"table": "people", "id": "1 OR 1=1", "name": "x"})", "invalid id"},
      {"delete", R"({"table": "people", "id": 1.5})", "invalid id"},
      {"update", R"({"table": "people", "id": )" + person + R"(, "display_name = 'x', user_pinned": "0"})",
       "invalid field"},
      {"update", R"({"table": "people", "id": )" + person + R"(, "extraction_key": "ann"})", "invalid field"},
      {"update", R"({"table": "people", "id": )" + person + R"(, "confidence": 0.1})", "invalid field"},
      {"delete", R"({"table": "people", "id": )" + person + R"(, "name": 5})", "invalid field type"},
      {"update", R"({"table": "people", "id": )" + person + R"(, "name": ")" + repeated("x", 100000) + R"("})",
       "invalid text too long"},
      {"update", R"({"table": "commitments", "id": )" + std::to_string(deck) + R"(, "status": "done' --"})",
       "invalid status"},
      {"update", R"({"table": "people", "id": )" + person + "}", "invalid empty edit"},
      {"create", R"({"table": "commitments; DELETE FROM people", "description": "x"})", "invalid table"},
      {"create", R"({"table": "commitments", "description": "x", "direction": "theirs"})", "invalid field"},
      {"create", R"({"table": "open_loops", "description": ")" + repeated("x", 4001) + R"("})",
       "invalid text too long"},
  };
  const std::vector<std::string> before = world();
  const std::vector<std::string> tables = schema();
  for (const Case& c : cases) {
    EXPECT_EQ(apply(c.verb, c.text), c.outcome) << c.text.substr(0, 120);
  }
  EXPECT_EQ(world(), before);
  EXPECT_EQ(schema(), tables);
}

TEST_F(StateRequestTest, RequestTextReachesTheMemoryOnlyAsValues) {
  const std::string hostile = "Ann'); DROP TABLE people; --";
  EXPECT_EQ(apply("update", R"({"table": "people", "id": )" + std::to_string(ann) + R"(, "name": ")" + hostile + "\"}"),
            "updated");
  EXPECT_EQ(text("SELECT display_name FROM people WHERE id = " + std::to_string(ann)), hostile);
  EXPECT_EQ(apply("create", R"({"table": "open-loops", "description": "x\"; DELETE FROM open_loops; --"})"), "created");
  EXPECT_EQ(count("SELECT count(*) FROM open_loops"), 2);
  // A delete's other keys are checked for their types and then ignored.
  EXPECT_EQ(apply("delete", R"({"table": "open-loops", "id": )" + std::to_string(loop) + R"(, "status": "gone"})"),
            "deleted");
  EXPECT_EQ(apply("delete", R"({"table": "open-loops", "id": )" + std::to_string(loop) + "}"), "no row");
}

}  // namespace
}  // namespace ombrix_memory::state_edit
