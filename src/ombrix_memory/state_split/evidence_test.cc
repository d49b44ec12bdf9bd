#include "ombrix_memory/state_split/evidence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_memory/testing/state_rows.h"

namespace ombrix_memory::state_split {
namespace {

using state::StateTable;
using testing::run;

class SplitEvidenceTest : public testing::StateMemoryTest {
 protected:
  Evidence view(StateTable table, int64_t id) {
    auto found = evidence(db_, table, id);
    EXPECT_TRUE(found) << found.error().to_string();
    EXPECT_TRUE(found && found->has_value());
    return found && *found ? **found : Evidence{};
  }
};

TEST_F(SplitEvidenceTest, ListsThePersonsIdentifiersAndTheNewestEventsWithTheFullCount) {
  const int64_t nora = add_person("Nora Vale");
  run(db_,
      "UPDATE people SET aliases = '[\"Nora\"]', emails = '[\"nora@vale.example\", 3]', handles = '[\"@nv\"]' "
      "WHERE id = ?1",
      nora);
  testing::run_batch(db_, "BEGIN");
  for (int i = 0; i < 700; ++i) {
    const int64_t event = add_event("Nora " + std::to_string(i), 1'000 + i / 2);
    link("people", nora, event);
    if (i % 100 == 0) link("people", nora, event);  // a second link to one event counts once
  }
  testing::run_batch(db_, "COMMIT");
  const Evidence found = view(StateTable::People, nora);
  EXPECT_EQ(found.title, "Nora Vale");
  EXPECT_EQ(found.aliases, (std::vector<AliasEntry>{{"alias", "Nora"}, {"handle", "@nv"}}))
      << "an email list holding a number reads as no list";
  EXPECT_EQ(found.event_count, 700);
  ASSERT_EQ(found.events.size(), 500u);
  EXPECT_EQ(found.events.front(), (EvidenceEvent{700, 1'349, "capture", "window"}));
  EXPECT_EQ(found.events[1].id, 699) << "of two events at one time the higher id first";
  EXPECT_EQ(found.events.back().id, 201);
}

TEST_F(SplitEvidenceTest, AProjectHasNoIdentifiersAndOtherTablesOrMissingRecordsHaveNoView) {
  const int64_t atlas = add_project("Atlas");
  run(db_, "UPDATE projects SET aliases = '[\"ATL\"]' WHERE id = ?1", atlas);
  const Evidence found = view(StateTable::Projects, atlas);
  EXPECT_EQ(found.title, "Atlas");
  EXPECT_TRUE(found.aliases.empty());
  EXPECT_TRUE(found.events.empty());
  EXPECT_EQ(evidence(db_, StateTable::People, 999).value(), std::nullopt);
  EXPECT_EQ(evidence(db_, StateTable::Commitments, 1).value(), std::nullopt);
}

}  // namespace
}  // namespace ombrix_memory::state_split
