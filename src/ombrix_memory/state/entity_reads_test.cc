#include "ombrix_memory/state/entity_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state {
namespace {

using testing::run;
using testing::scalar_text;

constexpr int64_t kAll = std::numeric_limits<int64_t>::max();

class EntityReadsTest : public testing::StateMemoryTest {
 protected:
  // A person standing on one event, quoted or not.
  int64_t supported_person(std::string_view name, double confidence = 0.7) {
    const int64_t person = add_person(name, confidence);
    link("people", person, add_event(std::string(name) + " said hello"), std::string(name) + " said");
    return person;
  }

  std::vector<int64_t> page_ids(int64_t limit, int64_t offset, const std::optional<AdmittedIds>& admitted) {
    auto page = people_page_admitted(db_, limit, offset, admitted);
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<int64_t> ids;
    for (const PersonRow& row : page.value_or(std::vector<PersonRow>{})) ids.push_back(row.id);
    return ids;
  }

  std::optional<PersonRow> person(int64_t id) {
    auto row = get_person(db_, id);
    EXPECT_TRUE(row) << row.error().to_string();
    return row.value_or(std::nullopt);
  }
};

TEST_F(EntityReadsTest, AnUnsupportedPersonIsAbsentUntilPinned) {
  const int64_t event = add_event("Ann: see you at the launch");
  const int64_t ann = add_person("Ann");
  link("people", ann, event, "see you at the party");
  link("people", ann, add_event("unrelated"), "the launch");

  EXPECT_EQ(person(ann), std::nullopt);
  EXPECT_EQ(page_ids(kAll, 0, std::nullopt), std::vector<int64_t>{});

  pin("people", ann);
  const std::optional<PersonRow> pinned = person(ann);
  ASSERT_TRUE(pinned);
  EXPECT_EQ(pinned->evidence_event_id, std::nullopt);
  EXPECT_EQ(pinned->evidence_count, 2) << "every link counts, supported or not";
  EXPECT_EQ(page_ids(kAll, 0, std::nullopt), std::vector<int64_t>{ann});
}

TEST_F(EntityReadsTest, ShownConfidenceIsRaisedForVisiblePagesAndNeverStored) {
  const int64_t unsure = supported_person("Unsure", 0.4);
  const int64_t visible = supported_person("Visible", 0.6);
  const int64_t first_event = add_event("Visible said so");
  link("people", visible, first_event);

  const std::optional<PersonRow> hidden = person(unsure);
  ASSERT_TRUE(hidden) << "an invisible page still reads by id";
  EXPECT_DOUBLE_EQ(hidden->confidence, 0.4);
  const std::optional<PersonRow> shown = person(visible);
  ASSERT_TRUE(shown);
  EXPECT_EQ(*shown, (PersonRow{visible, "Visible", 0.85, shown->evidence_event_id, 100, 2}));
  EXPECT_LT(*shown->evidence_event_id, first_event) << "the lowest supported event";

  EXPECT_EQ(page_ids(kAll, 0, std::nullopt), std::vector<int64_t>{visible});
  EXPECT_EQ(scalar_text(db_, "SELECT group_concat(confidence, ' ') FROM people ORDER BY id"), "0.4 0.6");
}

TEST_F(EntityReadsTest, PagesShrinkRatherThanShiftWhenRowsOfTheirWindowAreUnsupported) {
  std::vector<int64_t> people;
  for (int i = 0; i < 5; ++i) people.push_back(supported_person("P" + std::to_string(i)));
  run(db_, "UPDATE people SET engagement = 10 - id");  // rank them in id order
  run(db_,
      "UPDATE event_log SET content = 'gone' WHERE id = (SELECT event_id FROM state_provenance WHERE state_id = ?1)",
      people[1]);

  EXPECT_EQ(page_ids(3, 0, std::nullopt), (std::vector<int64_t>{people[0], people[2]}));
  EXPECT_EQ(page_ids(3, 3, std::nullopt), (std::vector<int64_t>{people[3], people[4]}));
  EXPECT_EQ(page_ids(-1, 0, std::nullopt), std::vector<int64_t>{}) << "a negative limit is no page, not all rows";
}

TEST_F(EntityReadsTest, TheAdmittedSetBoundsEveryPage) {
  const int64_t ann = supported_person("Ann");
  const int64_t bo = supported_person("Bo");
  const int64_t project = add_project("Harbour");
  link("projects", project, add_event("Harbour kickoff"));

  EXPECT_EQ(page_ids(kAll, 0, AdmittedIds{bo}), std::vector<int64_t>{bo});
  EXPECT_EQ(page_ids(kAll, 0, AdmittedIds{}), std::vector<int64_t>{}) << "an empty set admits nothing";
  EXPECT_EQ(page_ids(kAll, 0, AdmittedIds{ann, bo}), (std::vector<int64_t>{ann, bo}));
  EXPECT_EQ(page_ids(kAll, 0, AdmittedIds{bo + 100}), std::vector<int64_t>{});

  const auto projects = projects_page_admitted(db_, kAll, 0, AdmittedIds{project});
  ASSERT_TRUE(projects) << projects.error().to_string();
  ASSERT_EQ(projects->size(), 1u);
  EXPECT_EQ(projects->front().name, "Harbour");
  EXPECT_EQ(projects->front().status, "active");
}

TEST_F(EntityReadsTest, ProjectsRankTheUsersOwnWorkBeforeMediaAndReadOneById) {
  const int64_t media = add_project("Film club");
  const int64_t own = add_project("Harbour");
  for (int64_t project : {media, own}) link("projects", project, add_event("project notes"));
  run(db_, "UPDATE projects SET project_class = 'media_or_public', engagement = 9 WHERE id = ?1", media);

  const auto page = projects_page_admitted(db_, kAll, 0, std::nullopt);
  ASSERT_TRUE(page) << page.error().to_string();
  ASSERT_EQ(page->size(), 2u);
  EXPECT_EQ(page->at(0).id, own);
  EXPECT_EQ(page->at(1).id, media);

  const auto one = get_project(db_, own);
  ASSERT_TRUE(one && *one);
  EXPECT_EQ(**one, page->at(0));
  const auto missing = get_project(db_, own + 100);
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing, std::nullopt);
}

}  // namespace
}  // namespace ombrix_memory::state
