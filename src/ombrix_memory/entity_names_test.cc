#include "ombrix_memory/entity_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace ombrix_memory::entity_names {
namespace {

using Names = std::vector<std::string>;

TEST(ParseAliases, KeepsTheStringElementsOfAnArrayAndNothingElse) {
  struct Case {
    std::string name;
    std::optional<std::string> column;
    Names aliases;
  };
  const Case cases[] = {
      {"NULL", std::nullopt, {}},
      {"empty text", "", {}},
      {"JSON null", "null", {}},
      {"object", "{}", {}},
      {"bare string", "\"Ann\"", {}},
      {"numbers", "[1, 2]", {}},
      {"broken", "[\"Ann\"", {}},
      {"trailing text", "[\"Ann\"] x", {}},
      {"mixed, as stored", " [\"Ann\", 3, \"\", \" Bo \", null, [\"C\"]] ", {"Ann", "", " Bo "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_aliases(c.column), c.aliases);
  }
}

TEST(Related, SharedKeysOrWordPrefixesOfLongEnoughWords) {
  struct Case {
    Names keys;
    Names other_keys;
    bool related;
  };
  const Case cases[] = {
      {{"nora vale"}, {"noravale"}, true},
      {{"ann"}, {"anna smith"}, true},
      {{"al"}, {"al smith"}, false},
      {{"al"}, {"al"}, true},
      {{"bob lee", "robert"}, {"rob"}, true},
      {{"ann lee"}, {"bo chen"}, false},
      {{"\u5c71\u7530"}, {"\u5c71\u7530 \u592a\u90ce"}, true},
      {{"li"}, {"lin"}, false},
      {{""}, {""}, false},
      {{}, {"ann"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys.empty() ? "<none>" : c.keys.front());
    EXPECT_EQ(related(c.keys, c.other_keys), c.related);
    EXPECT_EQ(related(c.other_keys, c.keys), c.related);
  }
}

}  // namespace
}  // namespace ombrix_memory::entity_names
