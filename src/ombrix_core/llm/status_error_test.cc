#include "ombrix_core/llm/status_error.h"

#include <gtest/gtest.h>

#include "ombrix_core/llm/error_excerpt.h"

namespace ombrix_core::llm {
namespace {

struct StatusCase {
  uint16_t status;
  std::string_view body;
  LlmError expected;
};

TEST(StatusErrorTest, MapsStatusAndBody) {
  const StatusCase cases[] = {
      {401, R"({"error":{"message":"Incorrect API key provided: sk-abc123"}})",
       LlmError::credential_rejected(401, "Incorrect API key provided: <redacted>")},
      {401, "", LlmError::credential_rejected(401, "")},
      {429, R"({"retry":1})", LlmError::rate_limited(429, "{")},
      {403, R"({"error":{"code":"content_filter"}})", LlmError::policy_stop()},
      {401, R"({"error":{"code":"content_filter"}})", LlmError::credential_rejected(401, "{")},
      {400, R"({"error":{"type":"policy_violation","code":"other"}})", LlmError::policy_stop()},
      {400, R"({"error":{"message":"too long"}})", LlmError::invalid_request()},
      // Policy codes are compared exactly.
      {400, R"({"error":{"code":"Content_Filter"}})", LlmError::invalid_request()},
      {400, R"({"code":"policy_violation"})", LlmError::policy_stop()},
      {500, R"({"error":{"message":"sk-secret"}})", LlmError::provider("openai HTTP 500")},
      {402, "payment required", LlmError::provider("openai HTTP 402")},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(status_error("openai", c.status, c.body), c.expected) << c.status << " " << c.body;
  }
}

TEST(StatusErrorTest, HostedGatewayReasonsComeBeforeStatus) {
  const StatusCase cases[] = {
      {429, R"({"error":"concurrency_limited"})", LlmError::rate_limited(429, "")},
      {200, R"({"error":"rate_limited"})", LlmError::rate_limited(200, "")},
      {400, R"({"error":"unknown_lane"})", LlmError::invalid_request()},
      {503, R"({"error":"invalid_token"})", LlmError::provider("OmbrixAI is unavailable right now.")},
      {403, R"({"error":"live_not_enabled"})", LlmError::provider("OmbrixAI is unavailable right now.")},
      {502, "", LlmError::provider("OmbrixAI is unavailable right now.")},
      // A bare 402 has no reason code and is an ordinary gateway status.
      {402, "", LlmError::provider("live gateway HTTP 402")},
      {500, "", LlmError::provider("live gateway HTTP 500")},
      {401, R"({"error":"invalid_token"})", LlmError::credential_rejected(401, "{")},
  };
  for (const StatusCase& c : cases) {
    EXPECT_EQ(hosted_status_error(c.status, c.body), c.expected) << c.status << " " << c.body;
  }
  EXPECT_EQ(hosted_status_error(500, "").to_string(), "provider error: live gateway HTTP 500");
}

TEST(StatusErrorTest, HostedReasonOnlyForKnownCodes) {
  EXPECT_EQ(hosted_error_reason(R"({"error":"body_too_large"})"), "body_too_large");
  EXPECT_EQ(hosted_error_reason(R"({"error":"Body_Too_Large"})"), std::nullopt);
  EXPECT_EQ(hosted_error_reason(R"({"error":{"code":"blocked"}})"), std::nullopt);
  EXPECT_EQ(hosted_error_reason(R"(["blocked"])"), std::nullopt);
  EXPECT_EQ(hosted_error_reason("not json"), std::nullopt);
}

TEST(ErrorExcerptTest, FirstLineCutsAtQuoteAndLength) {
  EXPECT_EQ(first_line(R"({"error": {"message": "  Bad key.  ", "type": "x"}})"), "Bad key.");
  EXPECT_EQ(first_line("plain text body"), "plain text body");
  // A line feed is not a cut point: only the double quote and the length are.
  EXPECT_EQ(first_line("first line\nsecond line"), "first line\nsecond line");
  const std::string exact(180, 'a');
  EXPECT_EQ(first_line(exact), exact);
  // Characters, not bytes: 181 two-byte characters keep 180 and gain the ellipsis.
  std::string long_text;
  for (int i = 0; i < 181; ++i) long_text += "\xC3\xA9";
  EXPECT_EQ(first_line(long_text), long_text.substr(0, 360) + "\xE2\x80\xA6");
}

TEST(ErrorExcerptTest, RedactSecretsMasksCredentialWords) {
  EXPECT_EQ(redact_secrets("token [ghp_abcdef], rest"), "token <redacted> rest");
  EXPECT_EQ(redact_secrets("  two   blanks\tand\nbreaks "), "two blanks and breaks");
  EXPECT_EQ(redact_secrets(std::string(23, 'a')), std::string(23, 'a'));
  EXPECT_EQ(redact_secrets(std::string(24, 'a')), "<redacted>");
  EXPECT_EQ(redact_secrets("Bearer abc"), "<redacted> abc");
  EXPECT_EQ(redact_secrets("bearer SK-x AIzaQ xoxb-1 SG.k sk_live"), "bearer SK-x <redacted> <redacted> <redacted> <redacted>");
  // A long run with a character outside the token set is not a token.
  EXPECT_EQ(redact_secrets("aaaaaaaaaaaa/aaaaaaaaaaaa"), "aaaaaaaaaaaa/aaaaaaaaaaaa");
}

}  // namespace
}  // namespace ombrix_core::llm
