#include "ombrix_core/llm/usage.h"

#include <initializer_list>
#include <nlohmann/json.hpp>

namespace ombrix_core::llm::usage {
namespace {

using nlohmann::json;

const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// The count at a path of members, or 0.
uint64_t count_at(const json& object, std::initializer_list<const char*> path) {
  const json* at = &object;
  for (const char* name : path) {
    at = member(*at, name);
    if (!at) return 0;
  }
  return at->is_number_unsigned() ? at->get<uint64_t>() : 0;
}

// The "usage" object when it names one of the two counts that say it is this reader's.
const json* usage_object(const json& value, const char* input, const char* output) {
  const json* usage = member(value, "usage");
  if (!usage || !usage->is_object()) return nullptr;
  if (!member(*usage, input) && !member(*usage, output)) return nullptr;
  return usage;
}

}  // namespace

std::optional<Usage> openai_usage(const json& value) {
  const json* u = usage_object(value, "prompt_tokens", "completion_tokens");
  if (!u) return std::nullopt;
  return Usage{.input_tokens = count_at(*u, {"prompt_tokens"}),
               .output_tokens = count_at(*u, {"completion_tokens"}),
               .cache_read_input_tokens = count_at(*u, {"prompt_tokens_details", "cached_tokens"})};
}

std::optional<Usage> anthropic_usage(const json& value) {
  const json* u = usage_object(value, "input_tokens", "output_tokens");
  if (!u) return std::nullopt;
  return Usage{.input_tokens = count_at(*u, {"input_tokens"}),
               .output_tokens = count_at(*u, {"output_tokens"}),
               .cache_read_input_tokens = count_at(*u, {"cache_read_input_tokens"}),
               .cache_creation_input_tokens = count_at(*u, {"cache_creation_input_tokens"})};
}

std::optional<Usage> responses_usage(const json& value) {
  const json* u = usage_object(value, "input_tokens", "output_tokens");
  if (!u) return std::nullopt;
  return Usage{.input_tokens = count_at(*u, {"input_tokens"}),
               .output_tokens = count_at(*u, {"output_tokens"}),
               .cache_read_input_tokens = count_at(*u, {"input_tokens_details", "cached_tokens"}),
               .cache_creation_input_tokens = count_at(*u, {"input_tokens_details", "cache_write_tokens"})};
}

std::optional<Usage> usage_from_json_body(std::string_view body) {
  const json value = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  if (std::optional<Usage> usage = anthropic_usage(value)) return usage;
  return openai_usage(value);
}

std::string_view outcome_name(Outcome outcome) {
  switch (outcome) {
    case Outcome::Ok: return "ok";
    case Outcome::Error: return "error";
    case Outcome::RateLimited: return "rate_limited";
    case Outcome::Unauthorized: return "unauthorized";
    case Outcome::Quota: return "quota";
    case Outcome::Parse: return "parse";
  }
  return "";
}

}  // namespace ombrix_core::llm::usage
