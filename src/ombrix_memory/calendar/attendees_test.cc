#include "ombrix_memory/calendar/attendees.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_memory::calendar {
namespace {

TEST(AttendeesJsonTest, WritesEveryKeyInOrderCompactly) {
  EXPECT_EQ(attendees_json({}), "[]");
  const std::vector<Attendee> two = {{"ann@example.com", "Ann \"A\"", "accepted", true}, {}};
  EXPECT_EQ(attendees_json(two),
            R"([{"email":"ann@example.com","name":"Ann \"A\"","is_self":true,"response":"accepted"},)"
            R"({"email":null,"name":null,"is_self":false,"response":null}])");
  EXPECT_EQ(parse_attendees(attendees_json(two)), two);
  EXPECT_EQ(attendees_json({{std::nullopt, "bad \xff byte", std::nullopt, false}}), "[]");
}

TEST(AttendeesJsonTest, ReadsObjectsAndArraysAndRejectsWholeListsOnAnyFault) {
  struct Case {
    const char* json;
    std::vector<Attendee> read;
  };
  const Case cases[] = {
      {R"([{"email":"a@x.org"}])", {{"a@x.org", std::nullopt, std::nullopt, false}}},
      {R"([{"name":"Bo","extra":{"email":1},"is_self":true}])", {{std::nullopt, "Bo", std::nullopt, true}}},
      {R"([["c@x.org","Cy",false,"declined"],[null,"Di"]])",
       {{"c@x.org", "Cy", "declined", false}, {std::nullopt, "Di", std::nullopt, false}}},
      {R"([{"name":"Ed"},{"name":"Ed","name":"Ted"}])", {}},  // repeated key
      {R"([{"name":"Ed"},{"is_self":"yes"}])", {}},            // wrong type
      {R"([{"email":5}])", {}},
      {R"([["a","b",true,"c","extra"]])", {}},
      {R"([42])", {}},
      {R"({"email":"a@x.org"})", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_attendees(c.json), c.read) << c.json;
}

}  // namespace
}  // namespace ombrix_memory::calendar
