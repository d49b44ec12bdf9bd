#include "ombrix_memory/state_edit/export.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ombrix_memory/state_edit/markdown.h"
#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state_edit {
namespace {

using state::StateTable;
using testing::run;
using testing::scalar_text;

// 2024-03-09 12:00 and 2024-03-01 12:00 UTC.
constexpr int64_t kNinthOfMarch = 1'709'985'600'000;
constexpr int64_t kFirstOfMarch = 1'709'294'400'000;

std::string read_fixture(const std::string& name) {
  std::ifstream in(std::filesystem::path(OMBRIX_TESTDATA_DIR) / "world_model" / name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each table with its rows in the model.
std::vector<std::pair<StateTable, const std::vector<ExportRow>*>> by_table(const WorldModel& model) {
  return {
      {StateTable::People, &model.people},
      {StateTable::Projects, &model.projects},
      {StateTable::Commitments, &model.commitments},
      {StateTable::OpenLoops, &model.open_loops},
  };
}

// What the world-model operation does with the export before handing it on.
WorldModel with_possibly(WorldModel model) {
  for (auto* rows : {&model.people, &model.projects, &model.commitments, &model.open_loops}) {
    for (ExportRow& row : *rows) row.possibly = std::clamp(row.confidence, 0.0, 1.0) < 0.8;
  }
  return model;
}

class ExportTest : public testing::StateMemoryTest {
 protected:
  WorldModel whole() {
    auto model = export_all(db_);
    EXPECT_TRUE(model) << model.error().to_string();
    return model.value_or(WorldModel{});
  }

  std::optional<ExportRow> entity(StateTable table, int64_t id) {
    auto row = export_entity(db_, table, id);
    EXPECT_TRUE(row) << row.error().to_string();
    return row.value_or(std::nullopt);
  }

  std::optional<ExportRow> page_of(StateTable table, int64_t id, bool page_summary) {
    auto row = read_entity_page(db_, table, id, page_summary);
    EXPECT_TRUE(row) << row.error().to_string();
    return row.value_or(std::nullopt);
  }

  std::vector<ExportRow> page(StateTable table, int64_t offset, int64_t limit) {
    auto rows = export_page(db_, table, offset, limit);
    EXPECT_TRUE(rows) << rows.error().to_string();
    return rows.value_or(std::vector<ExportRow>{});
  }

  void dispute(int64_t earlier, int64_t later, std::string_view status = "open") {
    run(db_,
        "INSERT INTO state_disputes (state_table, field, earlier_id, later_id, status, created_at) "
        "VALUES ('commitments', 'due_at', ?1, ?2, ?3, 100)",
        earlier, later, status);
  }
};

// A small world with a row of every kind: visible, hidden and the user's own
// people, a pinned and reworded one, projects with and without a page worth
// showing, commitments in an open dispute and one pinned without evidence,
// open loops of two kinds.
class WorldExportTest : public ExportTest {
 protected:
  WorldExportTest() {
    const int64_t design = add_event("Ann: I'll lead the design");
    const int64_t plan = add_event("Ann shared the Atlas plan");
    const int64_t deck_ann = add_event("Deck goes to Ann by Saturday");
    const int64_t deck_bob = add_event("Deck goes to Bob by Friday");
    const int64_t contract = add_event("Ann asked about the contract");

    const int64_t ann = add_person("Ann Lee", 0.6);
    run(db_,
        "UPDATE people SET relationship_summary = 'Design lead at Acme', "
        "page = '{\"v\":1,\"summary\":\"Leads design at Acme.\"}', aliases = '[\"Annie\"]', "
        "emails = '[\"ann@example.com\"]', handles = '[\"@ann\"]', interaction_channel = 'slack', "
        "last_evidence_at = 2000 WHERE id = ?1",
        ann);
    link("people", ann, design);
    link("people", ann, plan);
    link("people", ann, design, "I'll lead the design");
    const int64_t bob = add_person("bob", 0.4);
    run(db_, "UPDATE people SET aliases = 'Bobby, Rob' WHERE id = ?1", bob);
    const int64_t cara = add_person("Cara", 0.3);
    run(db_, "UPDATE people SET relationship_summary = 'Met at the\noffsite' WHERE id = ?1", cara);
    pin("people", cara, /*wording_edited=*/true);
    const int64_t me = add_person("Me", 0.9);
    run(db_, "UPDATE people SET person_class = 'self' WHERE id = ?1", me);
    link("people", me, design);

    const int64_t atlas = add_project("Atlas", 0.9);
    run(db_, "UPDATE projects SET summary = 'Payments rewrite' WHERE id = ?1", atlas);
    link("projects", atlas, plan);
    const int64_t task = add_project("fix the login_bug", 0.6);
    run(db_, "UPDATE projects SET status = 'waiting' WHERE id = ?1", task);

    const int64_t venue = add_commitment("Book the venue", 1.0);
    pin("commitments", venue);
    const int64_t to_ann = add_commitment("Send the deck to Ann", 0.95);
    run(db_, "UPDATE commitments SET due_at = ?2 WHERE id = ?1", to_ann, kNinthOfMarch);
    link("commitments", to_ann, deck_ann, "Deck goes to Ann");
    const int64_t to_bob = add_commitment("Send the deck to Bob", 0.6);
    run(db_, "UPDATE commitments SET due_at = ?2 WHERE id = ?1", to_bob, kFirstOfMarch);
    link("commitments", to_bob, deck_bob);
    dispute(to_bob, to_ann);

    const int64_t reply = add_open_loop("Reply to Ann about the contract");
    run(db_, "UPDATE open_loops SET opened_at = 300 WHERE id = ?1", reply);
    link("open_loops", reply, contract);
    const int64_t numbers = add_open_loop("Waiting on Bob's *final* numbers", "closed");
    run(db_,
        "UPDATE open_loops SET kind = 'waiting_on_them', opened_at = 200, confidence = 0.9 WHERE id = ?1",
        numbers);
    pin("open_loops", numbers);
  }
};

TEST_F(WorldExportTest, TheWholeModelAsJson) {
  EXPECT_EQ(to_json(whole()).dump(2) + "\n", read_fixture("export.json"));
}

TEST_F(WorldExportTest, TheWholeModelAsMarkdown) {
  EXPECT_EQ(to_markdown(with_possibly(whole()), kNinthOfMarch),
            "# World model export\n"
            "\n"
            "Generated 2024-03-09 (UTC). Confidence runs 0.00\u20131.00; \"possibly\" marks a row below the fact "
            "band; \"edited\" marks a row you corrected. Sources are event ids in your memory.\n"
            "\n"
            "## People (3)\n"
            "\n"
            "- **Ann Lee** \u2014 confidence 0.85\n"
            "  - Summary: Design lead at Acme\n"
            "  - Sources: #1, #2\n"
            "- **bob** \u2014 confidence 0.40, possibly\n"
            "  - Sources: none\n"
            "- **Cara** \u2014 confidence 0.85, edited\n"
            "  - Summary: Met at the offsite\n"
            "  - Sources: none\n"
            "\n"
            "## Projects (2)\n"
            "\n"
            "- **Atlas** \u2014 confidence 0.90, status active\n"
            "  - Sources: #2\n"
            "- **fix the login\\_bug** \u2014 confidence 0.60, possibly, status waiting\n"
            "  - Sources: none\n"
            "\n"
            "## Commitments (3)\n"
            "\n"
            "- **Send the deck to Bob** \u2014 confidence 0.60, possibly, status open, due 2024-03-01\n"
            "  - Sources: #4\n"
            "- **Send the deck to Ann** \u2014 confidence 0.79, possibly, status open, due 2024-03-09\n"
            "  - Sources: #3\n"
            "- **Book the venue** \u2014 confidence 1.00, edited, status open\n"
            "  - Sources: none\n"
            "\n"
            "## Open loops (2)\n"
            "\n"
            "- **Waiting on Bob's \\*final\\* numbers** \u2014 confidence 0.90, edited, status closed\n"
            "  - Kind: waiting\\_on\\_them\n"
            "  - Sources: none\n"
            "- **Reply to Ann about the contract** \u2014 confidence 0.70, possibly, status open\n"
            "  - Kind: reply\\_needed\n"
            "  - Sources: #5\n");
}

TEST_F(WorldExportTest, ShownConfidenceIsNeverStored) {
  whole();
  EXPECT_EQ(scalar_text(db_, "SELECT group_concat(confidence, ' ') FROM (SELECT confidence FROM people ORDER BY id)"),
            "0.6 0.4 0.3 0.9");
  EXPECT_EQ(scalar_text(db_,
                        "SELECT group_concat(confidence, ' ') FROM (SELECT confidence FROM commitments ORDER BY id)"),
            "1.0 0.95 0.6");
}

TEST_F(WorldExportTest, CountsLeaveOutTheUsersOwnRecord) {
  EXPECT_EQ(export_counts(db_), (WorldCounts{.people = 3, .projects = 2, .commitments = 3, .open_loops = 2}));
}

TEST_F(WorldExportTest, PagesAreSlicesOfTheWholeExport) {
  const WorldModel model = whole();
  for (const auto& [table, rows] : by_table(model)) {
    std::vector<ExportRow> paged;
    for (int64_t offset = 0; offset < 4; offset += 2) {
      for (ExportRow& row : page(table, offset, 2)) paged.push_back(std::move(row));
    }
    EXPECT_EQ(paged, *rows) << table.name();
    EXPECT_EQ(page(table, -5, 1), std::vector<ExportRow>(rows->begin(), rows->begin() + 1)) << table.name();
    EXPECT_EQ(page(table, 10, 5), std::vector<ExportRow>{}) << table.name();
    EXPECT_EQ(page(table, 0, -1), std::vector<ExportRow>{}) << table.name();
  }
}

TEST_F(WorldExportTest, AnEntityIsItsExportRowMarkedPossibly) {
  const WorldModel model = whole();
  for (const auto& [table, rows] : by_table(model)) {
    for (ExportRow expected : *rows) {
      expected.possibly = expected.confidence < 0.8;
      EXPECT_EQ(entity(table, expected.id), expected) << table.name() << " " << expected.id;
    }
  }
  EXPECT_EQ(entity(StateTable::People, 4), std::nullopt) << "the user's own record";
  EXPECT_EQ(entity(StateTable::Commitments, 99), std::nullopt);
  EXPECT_EQ(page_of(StateTable::Commitments, 1, false), std::nullopt) << "only people and projects have pages";
}

TEST_F(ExportTest, ThePageSummaryIsTheGeneratedOneUntilTheUserRewordsTheRow) {
  struct Case {
    std::optional<std::string> page;
    bool wording_edited;
    std::optional<std::string> detail;
  };
  const std::vector<Case> cases = {
      {R"({"summary":"Leads design."})", false, "Leads design."},
      {R"({"summary":"Leads design."})", true, std::nullopt},
      {R"({"summary":3})", false, std::nullopt},
      {R"({"title":"Ann"})", false, std::nullopt},
      {R"({"summary":)", false, std::nullopt},
      {R"(["summary"])", false, std::nullopt},
      {std::nullopt, false, std::nullopt},
  };
  for (const Case& c : cases) {
    const int64_t person = add_person("Ann", 0.9);
    run(db_, "UPDATE people SET relationship_summary = 'Stored', page = ?2, wording_edited = ?3 WHERE id = ?1",
        person, c.page, static_cast<int64_t>(c.wording_edited));
    const std::optional<ExportRow> summary = page_of(StateTable::People, person, true);
    ASSERT_TRUE(summary) << c.page.value_or("<null>");
    EXPECT_EQ(summary->detail, c.detail) << c.page.value_or("<null>");
    EXPECT_EQ(summary->described, c.page.has_value() || c.wording_edited);
    EXPECT_EQ(page_of(StateTable::People, person, false)->detail, "Stored");
  }
  const int64_t project = add_project("Atlas");
  run(db_, "UPDATE projects SET summary = 'Stored', page = '{\"summary\":\"Payments.\"}' WHERE id = ?1", project);
  EXPECT_EQ(page_of(StateTable::Projects, project, true)->detail, "Payments.");
}

TEST_F(ExportTest, PeopleAndProjectsShowAVisiblePageAtLeastAt085) {
  struct Case {
    std::string name;
    StateTable table;
    double stored;
    std::string_view hide;  // SQL that makes the page invisible, or nothing
    double shown;
  };
  const std::vector<Case> cases = {
      {"Ann", StateTable::People, 0.6, "", 0.85},
      {"Ann", StateTable::People, 0.9, "", 0.9},
      {"Ann", StateTable::People, 0.6, "extraction_key = 'person:ann', mention_count = 1", 0.6},
      {"Ann", StateTable::People, 0.6, "person_class = 'not_a_person'", 0.6},
      {"Ann", StateTable::People, 0.45, "", 0.45},
      {"Atlas", StateTable::Projects, 0.6, "", 0.85},
      {"Atlas", StateTable::Projects, 0.6, "project_class = 'not_a_project'", 0.6},
      {"refactor the billing code", StateTable::Projects, 0.6, "", 0.6},
  };
  for (const Case& c : cases) {
    const int64_t id = c.table == StateTable::People ? add_person(c.name, c.stored) : add_project(c.name, c.stored);
    if (!c.hide.empty()) {
      run(db_, fmt::format("UPDATE {} SET {} WHERE id = ?1", c.table.name(), c.hide), id);
    }
    const std::string label = fmt::format("{} {} {}", c.name, c.stored, c.hide);
    const std::vector<ExportRow> rows = page(c.table, 0, 100);
    const auto row = std::ranges::find(rows, id, &ExportRow::id);
    ASSERT_NE(row, rows.end()) << label;
    EXPECT_DOUBLE_EQ(row->confidence, c.shown) << label;
    const std::optional<ExportRow> single = entity(c.table, id);
    ASSERT_TRUE(single) << label;
    EXPECT_DOUBLE_EQ(single->confidence, c.shown) << label;
  }
}

TEST_F(ExportTest, AnOpenDisputeBetweenLiveCommitmentsCapsTheUnpinnedOnesAt079) {
  struct Case {
    std::string name;
    std::string_view change;  // SQL over ?1 the commitment, ?2 the other one
    double shown;
  };
  const std::vector<Case> cases = {
      {"open dispute", "", 0.79},
      {"the other one aged", "UPDATE commitments SET aged_at = 5 WHERE id = ?2", 0.95},
      {"the other one merged", "UPDATE commitments SET merged_into = ?1 WHERE id = ?2", 0.95},
      {"the other one done", "UPDATE commitments SET status = 'done' WHERE id = ?2", 0.95},
      {"the other one overdue", "UPDATE commitments SET status = 'overdue' WHERE id = ?2", 0.79},
      {"the other one below 0.5", "UPDATE commitments SET confidence = 0.49 WHERE id = ?2", 0.95},
      {"dispute resolved", "UPDATE state_disputes SET status = 'resolved' WHERE earlier_id = ?1 AND later_id = ?2",
       0.95},
      {"pinned", "UPDATE commitments SET user_pinned = 1 WHERE id = ?1 AND id <> ?2", 0.95},
  };
  for (const Case& c : cases) {
    run(db_, "DELETE FROM state_disputes");
    run(db_, "DELETE FROM commitments");
    const int64_t commitment = add_commitment("Send the deck", 0.95);
    const int64_t other = add_commitment("Send the deck on Friday", 0.6);
    dispute(commitment, other);
    if (!c.change.empty()) run(db_, c.change, commitment, other);

    const std::optional<ExportRow> row = entity(StateTable::Commitments, commitment);
    ASSERT_TRUE(row) << c.name;
    EXPECT_DOUBLE_EQ(row->confidence, c.shown) << c.name;
    EXPECT_EQ(row->possibly, c.shown < 0.8) << c.name;
    EXPECT_DOUBLE_EQ(whole().commitments.front().confidence, c.shown) << c.name;
  }
}

TEST_F(ExportTest, RepeatedEvidenceIsOneSourceButEveryLinkCounts) {
  const int64_t first = add_event("Ann called");
  const int64_t second = add_event("Ann wrote");
  const int64_t ann = add_person("Ann");
  link("people", ann, second);
  link("people", ann, first);
  link("people", ann, second, "Ann wrote");
  const int64_t loop = add_open_loop("Call Ann back");
  link("open_loops", loop, second);
  link("open_loops", loop, second);

  const WorldModel model = whole();
  ASSERT_EQ(model.people.size(), 1U);
  EXPECT_EQ(model.people[0].provenance, (std::vector<int64_t>{first, second}));
  EXPECT_EQ(model.people[0].evidence_count, 3);
  EXPECT_EQ(page(StateTable::People, 0, 1)[0].provenance, (std::vector<int64_t>{first, second}));
  ASSERT_EQ(model.open_loops.size(), 1U);
  EXPECT_EQ(model.open_loops[0].provenance, std::vector<int64_t>{second});
  EXPECT_EQ(model.open_loops[0].evidence_count, std::nullopt);
}

TEST_F(ExportTest, TextThatIsNotUtf8IsExportedWithReplacementCharacters) {
  const int64_t ann = add_person("placeholder");
  run(db_,
      "UPDATE people SET display_name = CAST(X'416E6EFF20C3A9' AS TEXT), interaction_channel = CAST(X'C0' AS TEXT) "
      "WHERE id = ?1",
      ann);
  const WorldModel model = whole();
  ASSERT_EQ(model.people.size(), 1U);
  EXPECT_EQ(model.people[0].title, "Ann\uFFFD \u00E9");
  EXPECT_EQ(model.people[0].person->channel, "\uFFFD");
  EXPECT_NO_THROW(to_json(model).dump());
}

TEST_F(ExportTest, AFailedQueryIsTheDatabaseError) {
  add_commitment("Send the deck", 0.95);
  run(db_, "DROP TABLE state_disputes");
  EXPECT_FALSE(export_all(db_));
  EXPECT_FALSE(export_page(db_, StateTable::Commitments, 0, 10));
  EXPECT_FALSE(export_entity(db_, StateTable::Commitments, 1));
  EXPECT_TRUE(export_page(db_, StateTable::People, 0, 10)) << "other tables still read";
}

}  // namespace
}  // namespace ombrix_memory::state_edit
