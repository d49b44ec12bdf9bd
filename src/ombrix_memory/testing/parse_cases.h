#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>

namespace ombrix_memory::testing {

// One case of a request parser that answers the request or a refusal (a
// type with a `message`): the request it must read, or the refusal's text.
template <class Request>
struct ParseCase {
  std::string body;
  std::variant<Request, std::string> parsed;
};

template <class Request, class Parse>
void expect_parses(Parse parse, const ParseCase<Request>& c) {
  SCOPED_TRACE(c.body);
  const auto parsed = parse(std::string_view(c.body));
  if (const auto* request = std::get_if<Request>(&c.parsed)) {
    ASSERT_TRUE(parsed) << parsed.error().message;
    EXPECT_EQ(*parsed, *request);
  } else {
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().message, std::get<std::string>(c.parsed));
  }
}

}  // namespace ombrix_memory::testing
