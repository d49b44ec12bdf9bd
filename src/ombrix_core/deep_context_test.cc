#include "ombrix_core/deep_context.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

namespace ombrix_core::deep_context {
namespace {

TEST(DeepContextPolicy, HighEstimateRoundsUpAndSaturates) {
  EXPECT_EQ(policy_json(200'000)["at_cap"]["input_tokens_high"], 300000u);
  EXPECT_EQ(policy_json(1)["at_cap"]["input_tokens_high"], 2u);
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(policy_json(kMax)["at_cap"]["input_tokens_high"], kMax);
  EXPECT_EQ(policy_json(1).dump(),
            R"({"at_cap":{"input_tokens":1,"input_tokens_high":2},"cap_tokens":1,"cjk_estimate_approximate":true,)"
            R"("confirm_above_usd":1.0,"output_cap_tokens":8000,"premium_line_tokens":272000})");
}

TEST(DeepContextModelAtCap, NullOutsideTheCatalog) {
  EXPECT_TRUE(model_at_cap_json("mistral", "claude-sonnet-5-5").is_null());
  EXPECT_TRUE(model_at_cap_json("anthropic", "claude-made-up").is_null());
  EXPECT_EQ(model_at_cap_json("openai", "gpt-6-luna"),
            nlohmann::json::parse(R"({"needs_cost_confirm":false,"usd_high":0.07,"usd_low":0.01})"));
}

}  // namespace
}  // namespace ombrix_core::deep_context
