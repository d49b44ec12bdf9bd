#include "ombrix_core/llm/relay/replies.h"

#include <gtest/gtest.h>

namespace ombrix_core::llm::relay {
namespace {

using anthropic::BatchEnded;
using anthropic::BatchHandle;
using anthropic::BatchInProgress;
using anthropic::BatchOtherStatus;
using anthropic::BatchResult;

TEST(RelayReplies, SubmitAndStatus) {
  EXPECT_EQ(parse_relay_submit(R"({"batch_id":"b1","x":1})"), (BatchHandle{"b1", BatchInProgress{}}));
  EXPECT_EQ(parse_relay_submit(R"({"batch_id":7})").error().to_string(),
            "malformed response: relay create response missing batch_id");
  EXPECT_EQ(parse_relay_submit("[1]").error().text(), "relay create response missing batch_id");
  const auto not_json = parse_relay_submit("{oops");
  ASSERT_FALSE(not_json);
  EXPECT_EQ(not_json.error().kind(), LlmError::Kind::Malformed);
  EXPECT_TRUE(not_json.error().text().ends_with(" at line 1 column 2")) << not_json.error().text();
  EXPECT_EQ(parse_relay_submit("").error().kind(), LlmError::Kind::Malformed);

  EXPECT_EQ(parse_relay_status("asked", R"({"status":"ended","batch_id":"other"})"), (BatchHandle{"asked", BatchEnded{}}));
  EXPECT_EQ(parse_relay_status("a", R"({"status":"in_progress"})"), (BatchHandle{"a", BatchInProgress{}}));
  EXPECT_EQ(parse_relay_status("a", R"({"status":"expired"})"), (BatchHandle{"a", BatchOtherStatus{"expired"}}));
  EXPECT_EQ(parse_relay_status("a", R"({"status":5})").error().text(), "relay status response missing status");
}

TEST(RelayReplies, Results) {
  EXPECT_EQ(parse_relay_results(R"({"status":"in_progress","results":[]})").error().to_string(),
            "provider error: relay batch has not ended; no results yet");
  EXPECT_EQ(parse_relay_results(R"({"results":[]})").error().kind(), LlmError::Kind::Provider);
  EXPECT_EQ(parse_relay_results(R"({"status":"ended"})").error().text(), "relay ended response missing results");
  const auto results = parse_relay_results(
      R"({"status":"ended","results":[{"custom_id":"a","text":"x","error":"e"},{"custom_id":"b"},)"
      R"({"custom_id":"c","error":"refused"},3,{"custom_id":4,"text":"t"}]})");
  ASSERT_TRUE(results);
  EXPECT_EQ(*results, (std::vector<BatchResult>{{"a", "x", std::nullopt},
                                                {"b", std::nullopt, "missing text and error"},
                                                {"c", std::nullopt, "refused"},
                                                {"", std::nullopt, "missing text and error"},
                                                {"", "t", std::nullopt}}));
}

TEST(RelayReplies, ResultsUsageSumsOnlyResultsThatCarryIt) {
  EXPECT_EQ(parse_relay_results_usage(R"({"results":[]})"), std::nullopt);
  EXPECT_EQ(parse_relay_results_usage("not json"), std::nullopt);
  EXPECT_EQ(parse_relay_results_usage(R"({"results":[{"text":"x"}]})"), std::nullopt);
  EXPECT_EQ(parse_relay_results_usage(
                R"({"results":[{"usage":{"input_tokens":5,"output_tokens":2,"cache_read_input_tokens":1}},{"text":"x"},)"
                R"({"usage":{"input_tokens":1,"cache_creation_input_tokens":4}}]})"),
            (usage::Usage{.input_tokens = 6, .output_tokens = 2, .cache_read_input_tokens = 1,
                          .cache_creation_input_tokens = 4, .estimated = false}));
}

TEST(RelayReplies, Review) {
  const auto review = parse_relay_review(R"({"json":{"b":1,"a":2},"usage":{"input_tokens":7}})");
  ASSERT_TRUE(review);
  EXPECT_EQ(review->first, R"({"a":2,"b":1})");
  EXPECT_EQ(review->second, (usage::Usage{.input_tokens = 7}));
  EXPECT_EQ(parse_relay_review(R"({"json":"text"})").error().to_string(),
            "malformed response: relay review: no json");
  EXPECT_TRUE(parse_relay_review("").error().text().starts_with("relay review: "));
}

TEST(RelayReplies, StatusErrorNamesTheOperation) {
  EXPECT_EQ(relay_status_error("create", 500, "boom").to_string(), "provider error: relay create HTTP 500");
  EXPECT_EQ(relay_status_error("poll", 401, "").kind(), LlmError::Kind::CredentialRejected);
  EXPECT_EQ(relay_status_error("review", 429, "").kind(), LlmError::Kind::RateLimited);
}

}  // namespace
}  // namespace ombrix_core::llm::relay
