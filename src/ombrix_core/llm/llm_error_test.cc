#include "ombrix_core/llm/llm_error.h"

#include <gtest/gtest.h>

namespace ombrix_core::llm {
namespace {

using transport::TransportError;
using usage::Outcome;

struct KindCase {
  LlmError error;
  std::string_view display;
  std::string_view class_word;
  Outcome outcome;
};

TEST(LlmErrorTest, EveryKindHasItsTextClassAndOutcome) {
  const KindCase cases[] = {
      {LlmError::provider("live gateway HTTP 500"), "provider error: live gateway HTTP 500", "provider", Outcome::Error},
      {LlmError::invalid_request(), "invalid request (HTTP 400)", "invalid_request", Outcome::Error},
      {LlmError::credential_rejected(401, "bad key <redacted>"), "credential rejected (HTTP 401): bad key <redacted>",
       "unauthorized", Outcome::Unauthorized},
      {LlmError::credential_rejected(403, ""), "credential rejected (HTTP 403)", "unauthorized",
       Outcome::Unauthorized},
      {LlmError::quota_exhausted("You hit your plan's limit."), "You hit your plan's limit.", "quota", Outcome::Quota},
      {LlmError::needs_update("Codex needs an update to run here."), "Codex needs an update to run here.",
       "needs_update", Outcome::Error},
      {LlmError::not_configured(), "not configured (missing key)", "not_configured", Outcome::Error},
      {LlmError::transport(TransportError::body_too_large(1000)),
       "transport: response body larger than 1000 bytes", "transport", Outcome::Error},
      {LlmError::rate_limited(429, "slow down"), "rate limited (HTTP 429): slow down", "rate_limited",
       Outcome::RateLimited},
      {LlmError::rate_limited(503, ""), "rate limited (HTTP 503)", "rate_limited", Outcome::RateLimited},
      {LlmError::malformed("no choices[0]"), "malformed response: no choices[0]", "parse", Outcome::Parse},
      {LlmError::policy_stop(), "provider_policy_stop", "policy_stopped", Outcome::Error},
      {LlmError::traceability_unavailable(), "traceability log unavailable; nothing was sent", "trace_unrecorded",
       Outcome::Error},
  };
  for (const KindCase& c : cases) {
    EXPECT_EQ(c.error.to_string(), c.display);
    EXPECT_EQ(c.error.class_word(), c.class_word) << c.display;
    EXPECT_EQ(c.error.usage_outcome(), c.outcome) << c.display;
  }
}

TEST(LlmErrorTest, DisplayTextsAreNotFormatPatterns) {
  // Braces in a provider's words must come out as written.
  EXPECT_EQ(LlmError::malformed("{\"a\":{}}").to_string(), "malformed response: {\"a\":{}}");
  EXPECT_EQ(LlmError::quota_exhausted("{status}").to_string(), "{status}");
}

TEST(TransportErrorTest, DisplayTexts) {
  EXPECT_EQ(TransportError::insecure("http://x").to_string(), "insecure url (https required): http://x");
  EXPECT_EQ(TransportError::failed("boom").to_string(), "transport error: boom");
  EXPECT_EQ(TransportError::unreachable("refused").to_string(), "provider unreachable (nothing sent): refused");
  EXPECT_EQ(TransportError::destination_not_public().to_string(), "web destination is not public");
}

}  // namespace
}  // namespace ombrix_core::llm
