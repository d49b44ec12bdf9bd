#include "ombrix_memory/state_edit/world_model.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ombrix_memory::state_edit {
namespace {

TEST(JsonListTest, OnlyAnArrayOfStringsIsAList) {
  struct Case {
    std::optional<std::string> column;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {R"(["Ann", "Annie", "Ann"])", {"Ann", "Annie", "Ann"}},
      {R"([])", {}},
      {std::nullopt, {}},
      {"", {}},
      {"Ann, Annie", {}},
      {R"(["Ann", 3])", {}},
      {R"(["Ann", null])", {}},
      {R"({"alias": "Ann"})", {}},
      {R"("Ann")", {}},
      {R"(["Ann")", {}},
      {"[\"\xFF\"]", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_list(c.column), c.expected) << c.column.value_or("<null>");
  }
}

TEST(ExportRowJsonTest, OptionalFieldsAreNullOrLeftOutByKind) {
  const ExportRow commitment{.id = 4, .title = "Send the deck", .status = "open", .confidence = 0.79};
  EXPECT_EQ(to_json(commitment).dump(),
            R"({"id":4,"title":"Send the deck","detail":null,"status":"open","due_at":null,"confidence":0.79,)"
            R"("possibly":false,"pinned":false,"described":false,"provenance":[]})");

  const ExportRow person{.id = 1,
                         .title = "Ann",
                         .confidence = 0.85,
                         .last_evidence_at = 0,
                         .evidence_count = 0,
                         .provenance = {3, 9},
                         .person = PersonFields{.aliases = {"Annie"}}};
  EXPECT_EQ(to_json(person).dump(),
            R"({"id":1,"title":"Ann","detail":null,"status":null,"due_at":null,"confidence":0.85,)"
            R"("possibly":false,"pinned":false,"described":false,"last_evidence_at":0,"evidence_count":0,)"
            R"("provenance":[3,9],"person":{"aliases":["Annie"],"emails":[],"handles":[],"channel":null}})");
}

}  // namespace
}  // namespace ombrix_memory::state_edit
