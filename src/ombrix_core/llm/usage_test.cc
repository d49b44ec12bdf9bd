#include "ombrix_core/llm/usage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace ombrix_core::llm::usage {
namespace {

using nlohmann::json;

TEST(UsageTest, ReadersTakeTheirOwnMemberNames) {
  const json chat = json::parse(R"({"usage":{"prompt_tokens":10,"prompt_tokens_details":{"cached_tokens":4}}})");
  EXPECT_EQ(openai_usage(chat), (Usage{.input_tokens = 10, .cache_read_input_tokens = 4}));
  EXPECT_EQ(anthropic_usage(chat), std::nullopt);

  const json messages = json::parse(
      R"({"usage":{"input_tokens":5,"output_tokens":7,"cache_read_input_tokens":2,"cache_creation_input_tokens":3}})");
  EXPECT_EQ(anthropic_usage(messages), (Usage{.input_tokens = 5,
                                              .output_tokens = 7,
                                              .cache_read_input_tokens = 2,
                                              .cache_creation_input_tokens = 3}));

  const json responses = json::parse(
      R"({"usage":{"input_tokens":5,"output_tokens":1,"input_tokens_details":{"cached_tokens":2,"cache_write_tokens":1}}})");
  EXPECT_EQ(responses_usage(responses), (Usage{.input_tokens = 5,
                                               .output_tokens = 1,
                                               .cache_read_input_tokens = 2,
                                               .cache_creation_input_tokens = 1}));
  EXPECT_EQ(responses_usage(json::parse("[1]")), std::nullopt);
  EXPECT_EQ(responses_usage(json::parse(R"({"usage":{"total_tokens":3}})")), std::nullopt);
}

TEST(UsageTest, OddCountsReadAsZero) {
  const json odd = json::parse(R"({"usage":{"input_tokens":12.0,"output_tokens":-3,"cache_read_input_tokens":"4"}})");
  EXPECT_EQ(anthropic_usage(odd), Usage{});
}

TEST(UsageTest, BodyPrefersTheAnthropicReading) {
  EXPECT_EQ(usage_from_json_body(R"({"usage":{"input_tokens":1,"prompt_tokens":9}})"), (Usage{.input_tokens = 1}));
  EXPECT_EQ(usage_from_json_body(R"({"usage":{"completion_tokens":2}})"), (Usage{.output_tokens = 2}));
  EXPECT_EQ(usage_from_json_body("not json"), std::nullopt);
  EXPECT_EQ(usage_from_json_body(R"({"choices":[]})"), std::nullopt);
}

}  // namespace
}  // namespace ombrix_core::llm::usage
