#include "ombrix_core/llm/retry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace ombrix_core::llm::retry {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

TEST(RetryTest, RetryableKinds) {
  const std::pair<LlmError, bool> cases[] = {
      {LlmError::provider("openai HTTP 503"), true},
      {LlmError::provider("openai HTTP 499"), false},
      {LlmError::provider("x HTTP +500"), true},
      {LlmError::provider("HTTP 500 and HTTP 404"), false},
      {LlmError::provider("OmbrixAI is unavailable right now."), false},
      {LlmError::provider("500"), true},
      {LlmError::provider("x HTTP 70000"), false},
      {LlmError::rate_limited(200, ""), true},
      {LlmError::transport(transport::TransportError::body_too_large(1)), true},
      {LlmError::credential_rejected(401, ""), false},
      {LlmError::traceability_unavailable(), false},
      {LlmError::policy_stop(), false},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(is_retryable(error), expected) << error.to_string();
}

TEST(RetryTest, SpreadStaysBetweenDelayAndTwiceIt) {
  EXPECT_EQ(spread_retry_after(seconds(10), 0.5), seconds(15));
  EXPECT_EQ(spread_retry_after(seconds(10), 2.0), seconds(20));
  EXPECT_EQ(spread_retry_after(seconds(10), -1.0), seconds(10));
  EXPECT_EQ(spread_retry_after(seconds(10), std::nan("")), seconds(10));
  EXPECT_EQ(spread_retry_after(seconds(10), std::numeric_limits<double>::infinity()), seconds(10));
  EXPECT_EQ(spread_retry_after(nanoseconds::max(), 1.0), nanoseconds::max());
}

TEST(RetryTest, JitterIsAFractionThatVaries) {
  std::set<double> seen;
  for (int i = 0; i < 100; ++i) {
    const double unit = jitter_unit();
    ASSERT_GE(unit, 0.0);
    ASSERT_LT(unit, 1.0);
    seen.insert(unit);
  }
  EXPECT_GT(seen.size(), 95u);
}

}  // namespace
}  // namespace ombrix_core::llm::retry
