#include "ombrix_core/llm/status_error.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "ombrix_core/llm/error_excerpt.h"

namespace ombrix_core::llm {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 3> kPolicyCodes{"policy_violation", "content_filter",
                                                       "responsible_ai_policy_violation"};

constexpr std::array<std::string_view, 13> kHostedReasons{
    "blocked",          "rate_limited",           "unknown_lane",           "body_too_large",
    "invalid_token",    "invalid_request",        "upstream_failed",        "live_not_enabled",
    "live_unavailable", "concurrency_limited",    "browser_origin_refused", "form_tools_unavailable",
    "provider_budget_exceeded",
};

// Reasons, and bare statuses, that mean the hosted service itself cannot answer now.
constexpr std::array<std::string_view, 5> kHostedUnavailableReasons{"blocked", "upstream_failed", "live_not_enabled",
                                                                    "live_unavailable", "provider_budget_exceeded"};
constexpr std::string_view kHostedUnavailable = "OmbrixAI is unavailable right now.";

template <size_t N>
std::optional<std::string_view> member_of(const std::array<std::string_view, N>& set, std::string_view value) {
  const auto found = std::find(set.begin(), set.end(), value);
  if (found == set.end()) return std::nullopt;
  return *found;
}

std::optional<json> parsed(std::string_view body) {
  json value = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool is_policy_code(const json& object, const char* member) {
  const auto found = object.find(member);
  if (found == object.end() || !found->is_string()) return false;
  return member_of(kPolicyCodes, found->get_ref<const std::string&>()).has_value();
}

std::string masked_excerpt(std::string_view body) { return redact_secrets(first_line(body)); }

}  // namespace

LlmError status_error(std::string_view provider, uint16_t status, std::string_view body) {
  if ((status == 400 || status == 403) && policy_stop_code(body)) return LlmError::policy_stop();
  if (status == 400) return LlmError::invalid_request();
  if (status == 401 || status == 403) return LlmError::credential_rejected(status, masked_excerpt(body));
  if (status == 429) return LlmError::rate_limited(429, masked_excerpt(body));
  return LlmError::provider(fmt::format("{} HTTP {}", provider, status));
}

LlmError hosted_status_error(uint16_t status, std::string_view body) {
  const std::optional<std::string_view> reason = hosted_error_reason(body);
  if (reason && member_of(kHostedUnavailableReasons, *reason)) return LlmError::provider(std::string(kHostedUnavailable));
  if (reason == "rate_limited" || reason == "concurrency_limited") return LlmError::rate_limited(status, {});
  if (status == 502 || status == 503) return LlmError::provider(std::string(kHostedUnavailable));
  return status_error("live gateway", status, body);
}

std::optional<std::string_view> hosted_error_reason(std::string_view body) {
  const std::optional<json> value = parsed(body);
  if (!value || !value->is_object()) return std::nullopt;
  const auto error = value->find("error");
  if (error == value->end() || !error->is_string()) return std::nullopt;
  return member_of(kHostedReasons, error->get_ref<const std::string&>());
}

bool policy_stop_code(std::string_view body) {
  const std::optional<json> value = parsed(body);
  if (!value) return false;
  const json* subject = &*value;
  if (value->is_object()) {
    if (const auto error = value->find("error"); error != value->end()) subject = &*error;
  }
  if (!subject->is_object()) return false;
  return is_policy_code(*subject, "code") || is_policy_code(*subject, "type");
}

}  // namespace ombrix_core::llm
