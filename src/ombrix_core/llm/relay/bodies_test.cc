#include "ombrix_core/llm/relay/bodies.h"

#include <gtest/gtest.h>

#include <vector>

namespace ombrix_core::llm::relay {
namespace {

using anthropic::BatchItem;

const RelayConfig kConfig(RelayModelClass::Summarize);

TEST(RelaySubmitBody, ChunkWithoutSystemDataWithSharedSystem) {
  const std::vector<BatchItem> plain = {{"1", "meeting_recap", "hello", std::nullopt}, {"2", "x", "bye", std::nullopt}};
  EXPECT_EQ(submit_body(kConfig, plain, "req-1"),
            R"({"client_request_id":"req-1","items":[{"chunk":"hello","custom_id":"1"},{"chunk":"bye","custom_id":"2"}],)"
            R"("model_class":"summarize","purpose":"meeting_recap"})");
  const std::vector<BatchItem> shared = {{"1", "k", "hello", "S"}, {"2", "k", "bye", "S"}};
  EXPECT_EQ(submit_body(kConfig, shared, "r"),
            R"({"client_request_id":"r","items":[{"custom_id":"1","data":"hello"},{"custom_id":"2","data":"bye"}],)"
            R"("model_class":"summarize","purpose":"k","system":"S"})");
  EXPECT_EQ(submit_body(kConfig, {}, "r"),
            R"({"client_request_id":"r","items":[],"model_class":"summarize","purpose":"batch"})");
}

TEST(RelaySubmitBody, MixedSystemPromptsFailBeforeTheMissingIdentity) {
  const std::vector<BatchItem> mixed = {{"1", "k", "a", "S"}, {"2", "k", "b", "T"}};
  EXPECT_EQ(submit_body(kConfig, mixed, std::nullopt).error().to_string(),
            "provider error: batch items must share one system prompt (or none)");
  const std::vector<BatchItem> half = {{"1", "k", "a", std::nullopt}, {"2", "k", "b", "S"}};
  EXPECT_EQ(submit_body(kConfig, half, "r").error().text(), "batch items must share one system prompt (or none)");
  const std::vector<BatchItem> valid = {{"1", "k", "a", std::nullopt}};
  EXPECT_EQ(submit_body(kConfig, valid, std::nullopt).error().text(),
            "relay submission requires a durable attempt identity");
}

TEST(RelayReviewBody, SortedMembersWithoutTheCustomId) {
  EXPECT_EQ(review_body({"id-9", "insight", "u", std::nullopt}), R"({"purpose":"insight","system":"","user":"u"})");
}

TEST(RelayStatusPath, IdIsOneEncodedSegment) {
  EXPECT_EQ(status_path("b_1-x~"), "/v1/batch/b_1-x~");
  EXPECT_EQ(status_path(".."), "/v1/batch/%2E%2E");
  EXPECT_EQ(status_path("../admin?x=1#f"), "/v1/batch/%2E%2E%2Fadmin%3Fx%3D1%23f");
  EXPECT_EQ(status_path("a b\xC3\xA9"), "/v1/batch/a%20b%C3%A9");
}

}  // namespace
}  // namespace ombrix_core::llm::relay
