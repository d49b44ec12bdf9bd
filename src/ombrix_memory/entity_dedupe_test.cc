#include "ombrix_memory/entity_dedupe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/state_rows.h"
#include "ombrix_memory/testing/state_snapshot.h"

namespace ombrix_memory::entity_dedupe {
namespace {

using state::StateTable;
using testing::column_texts;
using testing::run;
using testing::scalar_int;
using testing::scalar_text;
using Texts = std::vector<std::string>;
using Ids = std::vector<int64_t>;

constexpr int64_t kNow = 10'000;

class EntityMergeTest : public testing::StateMemoryTest {
 protected:
  int64_t merged(StateTable table, Ids ids, std::optional<std::string_view> name = std::nullopt) {
    auto count = merge(db_, table, ids, name, kNow);
    EXPECT_TRUE(count) << count.error().to_string();
    return count.value_or(-1);
  }

  int64_t person(std::string_view name, std::string_view extra_sql = "") {
    const int64_t id = add_person(name);
    if (!extra_sql.empty()) run(db_, "UPDATE people SET " + std::string(extra_sql) + " WHERE id = ?1", id);
    return id;
  }

  void keep_apart(std::string_view table, int64_t kept, int64_t other, int64_t at) {
    run(db_, "INSERT INTO state_merge_blocks (state_table, kept_id, split_id, created_at) VALUES (?1, ?2, ?3, ?4)",
        table, kept, other, at);
  }

  bool exists(std::string_view table, int64_t id) {
    return scalar_int(db_, "SELECT count(*) FROM " + std::string(table) + " WHERE id = ?1", id) == 1;
  }
};

TEST_F(EntityMergeTest, NothingToMergeWritesNothing) {
  const int64_t nora = person("Nora");
  const int64_t vale = person("Nora Vale", "user_pinned = 1");
  const int64_t ann = person("Ann", "user_edited_at = 50");
  const int64_t bo = person("Bo", "wording_edited = 1");
  keep_apart("people", vale, nora, 500);
  const Texts before = testing::state_snapshot(db_);
  struct Case {
    std::string name;
    StateTable table;
    Ids ids;
  };
  const Case cases[] = {
      {"one id", StateTable::People, {nora}},
      {"one id twice", StateTable::People, {nora, nora}},
      {"one of the ids exists", StateTable::People, {nora, 999}},
      {"two rows the user edited", StateTable::People, {ann, bo, nora}},
      {"a pair kept apart, in either order", StateTable::People, {nora, vale}},
      {"a pair kept apart among others", StateTable::People, {ann, nora, vale}},
      {"commitments", StateTable::Commitments, {nora, vale}},
      {"no ids", StateTable::People, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(merged(c.table, c.ids), 0);
    EXPECT_EQ(testing::state_snapshot(db_), before);
  }
}

TEST_F(EntityMergeTest, ABlockBindsOnlyTheRowsThatExistedWhenTheUserKeptThemApart) {
  const int64_t nora = person("Nora");
  const int64_t later = person("Nora V", "created_at = 700");  // took the id after the decision at 500
  keep_apart("people", nora, later, 500);
  EXPECT_EQ(merged(StateTable::People, {nora, later}), 1);
}

TEST_F(EntityMergeTest, TheLowestIdSurvivesAndTakesTheFullestNameAndEveryOtherSpelling) {
  const int64_t nora = person("nora", "aliases = '[\"N. Vale\"]', created_at = 90, last_evidence_at = 300");
  const int64_t vale = person("Nora Vale", "aliases = '[\"nv\"]', created_at = 120, updated_at = 20000");
  const int64_t other = person("Vale", "aliases = '[\"NORA VALE\"]'");
  EXPECT_EQ(merged(StateTable::People, {other, vale, nora}), 2);
  EXPECT_TRUE(exists("people", nora));
  EXPECT_FALSE(exists("people", vale));
  EXPECT_FALSE(exists("people", other));
  EXPECT_EQ(scalar_text(db_, "SELECT display_name FROM people WHERE id = ?1", nora), "Nora Vale");
  EXPECT_EQ(scalar_text(db_, "SELECT aliases FROM people WHERE id = ?1", nora), R"(["nora","N. Vale","nv","Vale"])");
  EXPECT_EQ(scalar_int(db_, "SELECT created_at FROM people WHERE id = ?1", nora), 90);
  EXPECT_EQ(scalar_int(db_, "SELECT last_evidence_at FROM people WHERE id = ?1", nora), 300);
  EXPECT_EQ(scalar_int(db_, "SELECT updated_at FROM people WHERE id = ?1", nora), kNow)
      << "the survivor's own updated_at is older than now";
}

TEST_F(EntityMergeTest, ARequestedNameCountsOnlyWhenItSpellsOneOfTheRows) {
  const Texts requested = {"Nora Anne Vale", "  Nora Beth Vale  "};
  const Texts expected = {"Nora", "Nora Beth Vale"};
  for (size_t i = 0; i < requested.size(); ++i) {
    SCOPED_TRACE(requested[i]);
    testing::run_batch(db_, "SAVEPOINT each_case");
    const int64_t nora = person("Nora");
    const int64_t other = person("NB", "aliases = '[\"nora beth vale\"]'");
    EXPECT_EQ(merged(StateTable::People, {nora, other}, requested[i]), 1);
    EXPECT_EQ(scalar_text(db_, "SELECT display_name FROM people WHERE id = ?1", nora), expected[i]);
    testing::run_batch(db_, "ROLLBACK TO each_case; RELEASE each_case");
  }
}

TEST_F(EntityMergeTest, AUserEditedSurvivorKeepsItsNameAndSummaryAndGainsTheOthersSpellingsAndContacts) {
  const int64_t plain = person("Nora V",
                              "relationship_summary = 'a longer summary of Nora', emails = '[\"nv@example.com\"]', "
                              "handles = '[\"@nv\"]', interaction_channel = 'slack', last_interaction_at = 900, "
                              "created_at = 50");
  const int64_t pinned = person("Nora Vale",
                                "user_pinned = 1, user_edited_at = 500, relationship_summary = 'colleague', "
                                "aliases = '[\"Nora\"]', emails = '[\"nora@example.com\", \"NV@example.com \"]', "
                                "last_interaction_at = 400");
  EXPECT_EQ(merged(StateTable::People, {plain, pinned}, "Nora V"), 1);
  EXPECT_FALSE(exists("people", plain));
  EXPECT_EQ(column_texts(db_,
                         "SELECT display_name || '|' || relationship_summary || '|' || aliases || '|' || emails || "
                         "'|' || handles || '|' || interaction_channel || '|' || last_interaction_at || '|' || "
                         "created_at || '|' || user_pinned FROM people"),
            (Texts{R"(Nora Vale|colleague|["Nora","Nora V"]|["nora@example.com","NV@example.com"]|["@nv"]|slack|900|50|1)"}));
}

TEST_F(EntityMergeTest, EvidenceWorkAndRelationsMoveToTheSurvivorAndSharedEventsKeepTheBetterReviewedQuote) {
  const int64_t shared = add_event("Nora Vale said she will send the deck");
  const int64_t only_other = add_event("Nora works on Atlas", 7'200'000, "capture", "com.example.mail");
  const int64_t nora = person("Nora");
  const int64_t vale = person("Nora Vale");
  const int64_t bo = person("Bo");
  link("people", nora, shared, std::nullopt);
  link("people", vale, shared, "she will send the deck");
  run(db_, "UPDATE state_provenance SET batch_reviewed = 1 WHERE state_id = ?1", vale);
  link("people", vale, only_other, "Nora works on Atlas");
  const int64_t deck = add_commitment("send the deck");
  run(db_, "UPDATE commitments SET counterparty_id = ?1 WHERE id = ?2", vale, deck);
  const int64_t loop = add_open_loop("reply to Nora", "open", vale);
  run(db_,
      "INSERT INTO wiki_relation_evidence (from_key, to_key, kind, event_id, quote) VALUES "
      "('person-' || ?1, 'project-1', 'works_on', ?3, 'Nora works on Atlas'), "
      "('person-' || ?2, 'person-' || ?1, 'works_on', ?3, 'Bo works on Nora')",
      vale, bo, only_other);

  EXPECT_EQ(merged(StateTable::People, {vale, nora}), 1);
  EXPECT_EQ(column_texts(db_,
                         "SELECT state_id || ':' || event_id || ':' || COALESCE(quote, '-') || ':' || batch_reviewed "
                         "FROM state_provenance ORDER BY event_id"),
            (Texts{std::to_string(nora) + ":" + std::to_string(shared) + ":she will send the deck:1",
                   std::to_string(nora) + ":" + std::to_string(only_other) + ":Nora works on Atlas:0"}));
  EXPECT_EQ(scalar_int(db_, "SELECT counterparty_id FROM commitments WHERE id = ?1", deck), nora);
  EXPECT_EQ(scalar_int(db_, "SELECT counterparty_id FROM open_loops WHERE id = ?1", loop), nora);
  EXPECT_EQ(column_texts(db_, "SELECT from_key || '>' || to_key FROM wiki_relation_evidence ORDER BY 1"),
            (Texts{"person-" + std::to_string(nora) + ">project-1",
                   "person-" + std::to_string(bo) + ">person-" + std::to_string(nora)}));
  EXPECT_EQ(scalar_int(db_, "SELECT mention_count FROM people WHERE id = ?1", nora), 2)
      << "two applications in two hours";
  EXPECT_EQ(scalar_int(db_, "SELECT page_dirty FROM people WHERE id = ?1", nora), 1);
}

TEST_F(EntityMergeTest, TheUsersOwnPersonSurvivesAnUnpinnedNamesake) {
  const int64_t nora = person("Nora");
  const int64_t self = person("Nora Vale", "person_class = 'self'");
  EXPECT_EQ(merged(StateTable::People, {nora, self}), 1);
  EXPECT_TRUE(exists("people", self));
  EXPECT_EQ(scalar_text(db_, "SELECT display_name FROM people WHERE id = ?1", self), "Nora Vale");
}

TEST_F(EntityMergeTest, AProjectPassesOverFileNamesAndTakesItsBestCapitalisation) {
  const int64_t file = add_project("roadmap.md");
  const int64_t named = add_project("roadmap");
  const int64_t capitalised = add_project("Roadmap");
  run(db_, "UPDATE projects SET summary = 'short', updated_at = 300 WHERE id = ?1", file);
  run(db_, "UPDATE projects SET summary = 'the longest', updated_at = 300 WHERE id = ?1", named);
  run(db_, "UPDATE projects SET summary = 'later ones', updated_at = 300 WHERE id = ?1", capitalised);
  run(db_,
      "INSERT INTO threads (thread_key, source, project_id, first_activity_at, last_activity_at, created_at, "
      "updated_at, confidence) VALUES ('chat:roadmap', 'capture', ?1, 1, 1, 1, 1, 0.5)",
      capitalised);
  EXPECT_EQ(merged(StateTable::Projects, {capitalised, named, file}), 2);
  EXPECT_EQ(column_texts(db_, "SELECT id || '|' || name || '|' || summary || '|' || aliases FROM projects"),
            (Texts{std::to_string(file) + R"(|Roadmap|the longest|["roadmap.md"])"}));
  EXPECT_EQ(scalar_int(db_, "SELECT project_id FROM threads"), file);
}

TEST_F(EntityMergeTest, TheSurvivorKeepsTheOthersKeepSeparateDecisions) {
  const int64_t ann = person("Ann");
  const int64_t anna = person("Anna");
  const int64_t annie = person("Annie");
  keep_apart("people", annie, ann, 500);
  EXPECT_EQ(merged(StateTable::People, {ann, anna}), 1);
  EXPECT_EQ(merged(StateTable::People, {ann, annie}), 0) << "Annie was kept apart from the row Ann absorbed";
  EXPECT_EQ(merged(StateTable::People, {anna, annie}), 0);
}

TEST_F(EntityMergeTest, AFailureInsideTheMergeLeavesEveryRowAsItWas) {
  const int64_t event = add_event("Nora works on Atlas");
  const int64_t nora = person("Nora");
  const int64_t vale = person("Nora Vale");
  link("people", vale, event, "Nora works on Atlas");
  run(db_,
      "INSERT INTO wiki_relation_evidence (from_key, to_key, kind, event_id, quote) "
      "VALUES ('person-' || ?1, 'project-1', 'works_on', ?2, 'Nora works on Atlas')",
      vale, event);
  testing::run_batch(db_,
                     "CREATE TEMP TRIGGER refuse_relations BEFORE INSERT ON wiki_relation_evidence "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const Texts before = testing::state_snapshot(db_);
  EXPECT_FALSE(merge(db_, StateTable::People, Ids{nora, vale}, std::nullopt, kNow));
  EXPECT_EQ(testing::state_snapshot(db_), before);
}

}  // namespace
}  // namespace ombrix_memory::entity_dedupe
