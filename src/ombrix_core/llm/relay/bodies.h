#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombrix_core/llm/anthropic/batch.h"
#include "ombrix_core/llm/llm_error.h"
#include "ombrix_core/llm/relay/config.h"

// What relay requests carry: compact JSON with members in ascending name
// order at every depth, and paths no id can bend.
namespace ombrix_core::llm::relay {

// The body of POST "/v1/batch". Items must share one system prompt (or have
// none); a submission needs the caller's durable attempt identity.
std::expected<std::string, LlmError> submit_body(const RelayConfig& config, std::span<const anthropic::BatchItem> items,
                                                 const std::optional<std::string>& client_request_id);

// The body of POST "/v1/review"; the custom id stays local.
std::string review_body(const anthropic::BatchItem& item);

// "/v1/batch/" and the id as one percent-encoded path segment.
std::string status_path(std::string_view batch_id);

}  // namespace ombrix_core::llm::relay
