#include "ombrix_memory/state_edit/requests.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_memory::state_edit {
namespace {

using state::StateTable;

struct RefusedCase {
  std::string text;
  std::string refusal;
};

TEST(StateEditRequestParse, RefusesWithTheFirstFixedMessageThatApplies) {
  const RefusedCase cases[] = {
      {"not json", "invalid state request"},
      {"", "invalid state request"},
      {R"(["people", 1])", "invalid state request"},
      {R"("people")", "invalid state request"},
      {R"({"table": "people", "id": 1} trailing)", "invalid state request"},
      // The last of two keys would win in the parser: an edit must not land on another row than the one shown.
      {R"({"table": "people", "id": 1, "id": 2, "name": "Ann"})", "invalid state request"},
      {R"({"table": "projects", "table": "people", "id": 1})", "invalid state request"},
      {R"({"id": 1})", "invalid table"},
      {R"({"table": 1, "id": 1})", "invalid table"},
      {R"({"table": "People", "id": 1})", "invalid table"},
      {R"({"Table": "people", "id": 1})", "invalid table"},
      {R"({"table": " people", "id": 1})", "invalid table"},
      {R"({"table": "people", "id": "1"})", "invalid id"},
      {R"({"table": "people"})", "invalid id"},
      {R"({"table": "people", "id": 5.0})", "invalid id"},
      {R"({"table": "people", "id": 1e2})", "invalid id"},
      {R"({"table": "people", "id": 0})", "invalid id"},
      {R"({"table": "people", "id": -3})", "invalid id"},
      {R"({"table": "people", "id": null})", "invalid id"},
      {R"({"table": "people", "id": 9223372036854775808})", "invalid id"},
      {R"({"table": "people", "id": 1, "nickname": "Bob"})", "invalid field"},
      {R"({"table": "people", "id": 1, "Name": "Bob"})", "invalid field"},
      // Types are checked before unknown keys.
      {R"({"table": "people", "id": 1, "nickname": "Bob", "name": null})", "invalid field type"},
      {R"({"table": "commitments", "id": 1, "description": null})", "invalid field type"},
      {R"({"table": "commitments", "id": 1, "status": null})", "invalid field type"},
      {R"({"table": "commitments", "id": 1, "status": 1})", "invalid field type"},
      {R"({"table": "people", "id": 1, "summary": 7})", "invalid field type"},
      {R"({"table": "commitments", "id": 1, "due_at": "2025-01-01"})", "invalid field type"},
      {R"({"table": "commitments", "id": 1, "due_at": 1.5})", "invalid field type"},
      {R"({"table": "commitments", "id": 1, "deferred_until": 18446744073709551615})", "invalid field type"},
      {R"({"table": "people", "id": 1, "aliases": ["Bob", 1]})", "invalid field type"},
      {R"({"table": "people", "id": 1, "emails": "bob@example.com"})", "invalid field type"},
      {R"({"table": "people", "id": 1, "handles": [["bob"]]})", "invalid field type"},
      {R"({"table": "people", "id": 1, "channel": ["slack"]})", "invalid field type"},
  };
  for (const RefusedCase& c : cases) {
    EXPECT_EQ(parse_request(c.text), std::unexpected(Refusal{c.refusal})) << c.text;
  }
}

TEST(StateEditRequestParse, ReadsEveryFieldAsGivenAndNullsAsClearing) {
  auto full = parse_request(R"({"table": "people", "id": 9223372036854775807, "name": "  Ann  ",
      "description": "d", "status": "Done", "summary": "s", "due_at": -5, "aliases": ["Annie", ""],
      "emails": [], "handles": ["@ann"], "channel": "slack", "deferred_until": 1700000000000})");
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->table, StateTable::People);
  EXPECT_EQ(full->id, INT64_MAX);
  StatePatch expected;
  expected.name = "  Ann  ";  // cleaning is the update's
  expected.description = "d";
  expected.status = "Done";  // and so is whether the table takes it
  expected.summary.emplace("s");
  expected.due_at.emplace(-5);
  expected.aliases = {"Annie", ""};
  expected.emails = std::vector<std::string>{};
  expected.handles = {"@ann"};
  expected.channel.emplace("slack");
  expected.deferred_until.emplace(1700000000000);
  EXPECT_EQ(full->patch, expected);

  auto cleared = parse_request(
      R"({"table": "open-loops", "id": 3, "summary": null, "due_at": null, "aliases": null, "channel": null,
          "deferred_until": null})");
  ASSERT_TRUE(cleared) << cleared.error().message;
  EXPECT_EQ(cleared->table, StateTable::OpenLoops);
  StatePatch clearing;
  clearing.summary.emplace(std::nullopt);
  clearing.due_at.emplace(std::nullopt);
  clearing.aliases = std::vector<std::string>{};
  clearing.channel.emplace(std::nullopt);
  clearing.deferred_until.emplace(std::nullopt);
  EXPECT_EQ(cleared->patch, clearing);

  auto bare = parse_request(R"({"table": "projects", "id": 2})");
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_EQ(bare->patch, StatePatch{}) << "no field given is for the update to refuse";
}

TEST(StateCreateRequestParse, RefusesWithTheFirstFixedMessageThatApplies) {
  const RefusedCase cases[] = {
      {"{", "invalid state request"},
      {R"([{"table": "commitments", "description": "d"}])", "invalid state request"},
      {R"({"table": "commitments", "description": "a", "description": "b"})", "invalid state request"},
      // Unknown keys are refused before the table is looked at.
      {R"({"kind": "other"})", "invalid field"},
      {R"({"table": "commitments", "description": "d", "status": "done"})", "invalid field"},
      {R"({"description": "d"})", "invalid table"},
      {R"({"table": "people", "description": "d"})", "invalid table"},
      {R"({"table": "projects", "description": "d"})", "invalid table"},
      {R"({"table": ["commitments"], "description": "d"})", "invalid table"},
      {R"({"table": "commitments"})", "invalid description"},
      {R"({"table": "commitments", "description": null})", "invalid description"},
      {R"({"table": "commitments", "description": 5})", "invalid description"},
      {R"({"table": "open_loops", "description": "d", "due_at": 5})", "invalid field for table"},
      {R"({"table": "open_loops", "description": "d", "due_at": "5"})", "invalid field type"},
      {R"({"table": "commitments", "description": "d", "due_at": 5.5})", "invalid field type"},
      {R"({"table": "commitments", "description": "d", "person_id": "3"})", "invalid field type"},
      {R"({"table": "commitments", "description": "d", "person_id": 0})", "invalid id"},
      {R"({"table": "commitments", "description": "d", "person_id": -2})", "invalid id"},
  };
  for (const RefusedCase& c : cases) {
    EXPECT_EQ(parse_create_request(c.text), std::unexpected(Refusal{c.refusal})) << c.text;
  }
}

TEST(StateCreateRequestParse, ReadsTheRowToWrite) {
  auto commitment =
      parse_create_request(R"({"table": "commitments", "description": " send the deck ", "due_at": 86400000,
                               "person_id": 4})");
  ASSERT_TRUE(commitment) << commitment.error().message;
  EXPECT_EQ(commitment->table, StateTable::Commitments);
  EXPECT_EQ(commitment->description, " send the deck ");
  EXPECT_EQ(commitment->due_at, 86400000);
  EXPECT_EQ(commitment->person_id, 4);

  auto loop = parse_create_request(R"({"table": "open-loops", "description": "  ", "due_at": null,
                                       "person_id": null})");
  ASSERT_TRUE(loop) << loop.error().message;
  EXPECT_EQ(loop->table, StateTable::OpenLoops);
  EXPECT_EQ(loop->description, "  ") << "a blank text is the create's to refuse";
  EXPECT_EQ(loop->due_at, std::nullopt);
  EXPECT_EQ(loop->person_id, std::nullopt);
}

}  // namespace
}  // namespace ombrix_memory::state_edit
