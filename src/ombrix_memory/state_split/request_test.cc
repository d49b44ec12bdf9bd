#include "ombrix_memory/state_split/request.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ombrix_memory/testing/parse_cases.h"

namespace ombrix_memory::state_split {
namespace {

using state::StateTable;

TEST(ParseSplitRequest, TheFirstFailingRuleDecides) {
  const testing::ParseCase<SplitRequest> cases[] = {
      {R"({"table": "people", "id": 3, "name": " Nora ", "event_ids": [9, 4, 9],
           "aliases": [" nora@x.example ", "NORA@x.example", "@nora"]})",
       SplitRequest{StateTable::People, 3, " Nora ", {4, 9}, {"nora@x.example", "@nora"}}},
      {R"({"table": "projects", "id": 3, "name": "Atlas", "event_ids": [1], "aliases": null})",
       SplitRequest{StateTable::Projects, 3, "Atlas", {1}, {}}},
      {R"({"table": "projects", "id": 3, "name": "Atlas", "event_ids": [1], "aliases": []})",
       SplitRequest{StateTable::Projects, 3, "Atlas", {1}, {}}},
      {"{", "invalid split request"},
      {"[]", "invalid split request"},
      {R"({"table": "people", "id": 3, "name": "N", "event_ids": [1], "why": 1})", "invalid field"},
      {R"({"id": 3, "name": "N", "event_ids": [1]})", "invalid table"},
      {R"({"table": "persons", "id": 3})", "invalid table"},
      {R"({"table": "open_loops", "id": 3})", "invalid table for split"},
      {R"({"table": "people", "id": 0, "name": "N"})", "invalid id"},
      {R"({"table": "people", "id": "3", "name": "N"})", "invalid id"},
      {R"({"table": "people", "id": 3, "event_ids": [1]})", "invalid split: name required"},
      {R"({"table": "people", "id": 3, "name": 7, "event_ids": [1]})", "invalid field type"},
      {R"({"table": "people", "id": 3, "name": "N"})", "invalid split: no events chosen"},
      {R"({"table": "people", "id": 3, "name": "N", "event_ids": 1})", "invalid field type"},
      {R"({"table": "people", "id": 3, "name": "N", "event_ids": [1, 1.5]})", "invalid event id"},
      {R"({"table": "people", "id": 3, "name": "N", "event_ids": []})", "invalid split: no events chosen"},
      {R"({"table": "people", "id": 3, "name": "N", "event_ids": [1], "aliases": "Ann"})", "invalid field type"},
      {R"({"table": "people", "id": 3, "name": "N", "event_ids": [1], "aliases": [" ", 3]})", "invalid field type"},
      {R"({"table": "people", "id": 3, "name": "N", "event_ids": [1], "aliases": ["Ann", " \t"]})", "invalid alias"},
      {R"({"table": "projects", "id": 3, "name": "N", "event_ids": [1], "aliases": ["Ann"]})",
       "invalid field for table"},
  };
  for (const auto& c : cases) testing::expect_parses(parse_request, c);
}

TEST(ParseSplitRequest, TakesAtMost5000DistinctEvents) {
  std::string ids;
  for (int i = 1; i <= 5000; ++i) ids += std::to_string(i) + ",";
  const std::string body = R"({"table": "people", "id": 3, "name": "N", "event_ids": [)";
  EXPECT_TRUE(parse_request(body + ids + "5000]}"));
  EXPECT_EQ(parse_request(body + ids + "5001]}").error().message, "invalid split: too many events");
}

}  // namespace
}  // namespace ombrix_memory::state_split
