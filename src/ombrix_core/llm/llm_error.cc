#include "ombrix_core/llm/llm_error.h"

#include <fmt/format.h>

#include <array>

namespace ombrix_core::llm {
namespace {

using usage::Outcome;

// One row per kind, in the kind's order. A display pattern may name {text},
// {status} and {detail} (": " and the message, or nothing for an empty one).
struct KindRow {
  LlmError::Kind kind;
  std::string_view class_word;
  std::string_view display;
  Outcome outcome;
};

constexpr std::array<KindRow, 11> kKinds{{
    {LlmError::Kind::Provider, "provider", "provider error: {text}", Outcome::Error},
    {LlmError::Kind::InvalidRequest, "invalid_request", "invalid request (HTTP 400)", Outcome::Error},
    {LlmError::Kind::CredentialRejected, "unauthorized", "credential rejected (HTTP {status}){detail}",
     Outcome::Unauthorized},
    {LlmError::Kind::QuotaExhausted, "quota", "{text}", Outcome::Quota},
    {LlmError::Kind::NeedsUpdate, "needs_update", "{text}", Outcome::Error},
    {LlmError::Kind::NotConfigured, "not_configured", "not configured (missing key)", Outcome::Error},
    {LlmError::Kind::Transport, "transport", "transport: {text}", Outcome::Error},
    {LlmError::Kind::RateLimited, "rate_limited", "rate limited (HTTP {status}){detail}", Outcome::RateLimited},
    {LlmError::Kind::Malformed, "parse", "malformed response: {text}", Outcome::Parse},
    {LlmError::Kind::PolicyStop, "policy_stopped", "provider_policy_stop", Outcome::Error},
    {LlmError::Kind::TraceabilityUnavailable, "trace_unrecorded", "traceability log unavailable; nothing was sent",
     Outcome::Error},
}};
static_assert(
    [] {
      for (size_t i = 0; i < kKinds.size(); ++i) {
        if (static_cast<size_t>(kKinds[i].kind) != i) return false;
      }
      return true;
    }(),
    "one row per kind, in the kind's order");

const KindRow& row_of(LlmError::Kind kind) { return kKinds[static_cast<size_t>(kind)]; }

}  // namespace

std::string LlmError::to_string() const {
  const std::string detail = text_.empty() ? std::string() : ": " + text_;
  return fmt::format(fmt::runtime(row_of(kind_).display), fmt::arg("text", text_), fmt::arg("status", status_),
                     fmt::arg("detail", detail));
}

std::string_view LlmError::class_word() const { return row_of(kind_).class_word; }

usage::Outcome LlmError::usage_outcome() const { return row_of(kind_).outcome; }

}  // namespace ombrix_core::llm
