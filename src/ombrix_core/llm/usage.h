#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_core/llm/traceability.h"

namespace ombrix_core::llm::usage {

// How hard a lane asks its model to think.
enum class Effort : uint8_t { Low, Medium, High };

// Who made a model call: the prompt's name and version (the usage rows'
// prompt_id and prompt_version) and the lane's effort level, when it has one.
struct PromptIdentity {
  std::string name;
  uint32_t version = 0;
  std::optional<Effort> effort;
};

// Token counts of one model call.
struct Usage {
  uint64_t input_tokens = 0;
  uint64_t output_tokens = 0;
  uint64_t cache_read_input_tokens = 0;      // served from the provider's prompt cache
  uint64_t cache_creation_input_tokens = 0;  // written to the provider's prompt cache
  bool estimated = false;                    // false for counts the provider reported

  friend bool operator==(const Usage&, const Usage&) = default;
};

// Token counts read from the "usage" object of an answer or event in each
// provider's own member names; nothing when the value carries none. A count
// that is missing, negative, fractional or not a number reads as 0.
std::optional<Usage> openai_usage(const nlohmann::json& value);
std::optional<Usage> anthropic_usage(const nlohmann::json& value);
std::optional<Usage> responses_usage(const nlohmann::json& value);
// The Anthropic reading of a whole response body, else the chat-completions one.
std::optional<Usage> usage_from_json_body(std::string_view body);

enum class Outcome { Ok, Error, RateLimited, Unauthorized, Quota, Parse };

std::string_view outcome_name(Outcome outcome);

// One finished model call.
struct UsageRecord {
  traceability::Route route = traceability::Route::MessagesApi;
  std::string prompt_id;
  uint32_t prompt_version = 0;
  std::string model;
  Usage usage;
  std::optional<uint64_t> first_token_ms;
  uint64_t total_ms = 0;
  Outcome outcome = Outcome::Ok;
};

// Where finished model calls report their usage. Shared between threads.
class UsageSink {
 public:
  virtual ~UsageSink() = default;

  // Best effort: a failed write stays the sink's business and never reaches the caller.
  virtual void record(UsageRecord record) const = 0;
};

}  // namespace ombrix_core::llm::usage
