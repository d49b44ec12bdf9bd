#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_core/llm/transport/transport_error.h"
#include "ombrix_core/llm/usage.h"

namespace ombrix_core::llm {

// Every failure of the model layer. The display texts are a contract: callers
// pass them on to the panel, logs and queued jobs, and some recognise an
// error by its text, so each kind's text, class word and usage outcome come
// from one table (llm_error.cc) and nowhere else.
class LlmError {
 public:
  enum class Kind : uint8_t {
    Provider,
    InvalidRequest,
    CredentialRejected,
    QuotaExhausted,
    NeedsUpdate,
    NotConfigured,
    Transport,
    RateLimited,
    Malformed,
    PolicyStop,
    TraceabilityUnavailable,
  };

  static LlmError provider(std::string text) { return LlmError(Kind::Provider, std::move(text)); }
  static LlmError invalid_request() { return LlmError(Kind::InvalidRequest); }
  // `message` is an already masked excerpt of the provider's body, or empty.
  static LlmError credential_rejected(uint16_t status, std::string message) {
    return LlmError(Kind::CredentialRejected, std::move(message), status);
  }
  // A sentence meant for the user, shown as it is.
  static LlmError quota_exhausted(std::string sentence) { return LlmError(Kind::QuotaExhausted, std::move(sentence)); }
  // A sentence meant for the user, shown as it is.
  static LlmError needs_update(std::string sentence) { return LlmError(Kind::NeedsUpdate, std::move(sentence)); }
  static LlmError not_configured() { return LlmError(Kind::NotConfigured); }
  static LlmError transport(transport::TransportError error) {
    LlmError e(Kind::Transport, error.to_string());
    e.transport_ = std::move(error);
    return e;
  }
  static LlmError rate_limited(uint16_t status, std::string message) {
    return LlmError(Kind::RateLimited, std::move(message), status);
  }
  static LlmError malformed(std::string text) { return LlmError(Kind::Malformed, std::move(text)); }
  static LlmError policy_stop() { return LlmError(Kind::PolicyStop); }
  static LlmError traceability_unavailable() { return LlmError(Kind::TraceabilityUnavailable); }

  Kind kind() const { return kind_; }
  // The text field of Provider, QuotaExhausted, NeedsUpdate and Malformed, the
  // message of CredentialRejected and RateLimited, the transport error's
  // display text of Transport; empty otherwise.
  const std::string& text() const { return text_; }
  // The HTTP status of CredentialRejected and RateLimited; 0 otherwise.
  uint16_t status() const { return status_; }
  const std::optional<transport::TransportError>& transport_error() const { return transport_; }

  // The display text.
  std::string to_string() const;
  // The short class word log lines use ("provider", "unauthorized", ...).
  std::string_view class_word() const;
  // What a usage record of a call that failed this way says.
  usage::Outcome usage_outcome() const;

  friend bool operator==(const LlmError&, const LlmError&) = default;

 private:
  explicit LlmError(Kind kind, std::string text = {}, uint16_t status = 0)
      : kind_(kind), text_(std::move(text)), status_(status) {}

  Kind kind_;
  std::string text_;
  uint16_t status_;
  std::optional<transport::TransportError> transport_;
};

}  // namespace ombrix_core::llm
