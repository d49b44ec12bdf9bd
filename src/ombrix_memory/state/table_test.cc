#include "ombrix_memory/state/table.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ombrix_memory::state {
namespace {

TEST(StateTable, ParsesExactlyTheTableNamesAndTheHyphenatedLoops) {
  struct Case {
    std::string text;
    std::optional<StateTable> table;
  };
  const Case cases[] = {
      {"people", StateTable::People},
      {"projects", StateTable::Projects},
      {"commitments", StateTable::Commitments},
      {"open_loops", StateTable::OpenLoops},
      {"open-loops", StateTable::OpenLoops},
      {"People", std::nullopt},
      {" people", std::nullopt},
      {"people\n", std::nullopt},
      {"person", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StateTable::parse(c.text), c.table);
  }
}

TEST(StateTable, NamesRoundTrip) {
  for (StateTable table : kStateTables) EXPECT_EQ(StateTable::parse(table.name()), table);
  EXPECT_EQ(StateTable{StateTable::OpenLoops}.name(), "open_loops");
}

}  // namespace
}  // namespace ombrix_memory::state
