#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombrix_core/llm/anthropic/batch.h"
#include "ombrix_core/llm/llm_error.h"
#include "ombrix_core/llm/usage.h"

// Readers of the relay's replies. None of them throws on any body: text that
// is not JSON, JSON that is not an object and members of the wrong type all
// come back as an LlmError.
namespace ombrix_core::llm::relay {

std::expected<anthropic::BatchHandle, LlmError> parse_relay_submit(std::string_view body);

// The handle carries the id that was asked for, never the reply's own.
std::expected<anthropic::BatchHandle, LlmError> parse_relay_status(std::string_view batch_id, std::string_view body);

std::expected<std::vector<anthropic::BatchResult>, LlmError> parse_relay_results(std::string_view body);

// The sums over the results that carry usage; nothing when none does.
std::optional<usage::Usage> parse_relay_results_usage(std::string_view body);

// The review's structured answer as compact JSON text (members sorted) and its usage.
std::expected<std::pair<std::string, usage::Usage>, LlmError> parse_relay_review(std::string_view body);

// A failed status of one relay operation ("create", "poll", "results",
// "retire", "recover", "review") as the provider "relay <operation>".
LlmError relay_status_error(std::string_view operation, uint16_t status, std::string_view body);

}  // namespace ombrix_core::llm::relay
