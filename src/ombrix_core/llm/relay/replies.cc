#include "ombrix_core/llm/relay/replies.h"

#include <nlohmann/json.hpp>

#include "ombrix_core/llm/status_error.h"

namespace ombrix_core::llm::relay {
namespace {

using nlohmann::json;

// The reader's description followed by " at line L column C"; nlohmann puts
// both into its message as "[json.exception...] parse error at line L,
// column C: description".
std::string reader_message(const json::parse_error& error) {
  const std::string_view what = error.what();
  constexpr std::string_view kAt = " at line ";
  const size_t at = what.find(kAt);
  const size_t comma = at == std::string_view::npos ? at : what.find(", column ", at);
  const size_t colon = comma == std::string_view::npos ? comma : what.find(": ", comma);
  if (colon == std::string_view::npos) {
    const size_t last_colon = what.find("] ");
    return std::string(last_colon == std::string_view::npos ? what : what.substr(last_colon + 2));
  }
  const std::string_view line = what.substr(at + kAt.size(), comma - at - kAt.size());
  const std::string_view column = what.substr(comma + 9, colon - comma - 9);
  return std::string(what.substr(colon + 2)) + " at line " + std::string(line) + " column " + std::string(column);
}

std::expected<json, std::string> read_json(std::string_view body) {
  try {
    return json::parse(body);
  } catch (const json::parse_error& error) {
    return std::unexpected(reader_message(error));
  }
}

const json* member(const json& value, const char* name) {
  if (!value.is_object()) {
    return nullptr;
  }
  const auto found = value.find(name);
  return found == value.end() ? nullptr : &*found;
}

const std::string* string_member(const json& value, const char* name) {
  const json* found = member(value, name);
  return found && found->is_string() ? found->get_ptr<const std::string*>() : nullptr;
}

uint64_t count(const json* usage, const char* name) {
  const json* found = usage ? member(*usage, name) : nullptr;
  return found && found->is_number_unsigned() ? found->get<uint64_t>() : 0;
}

}  // namespace

std::expected<anthropic::BatchHandle, LlmError> parse_relay_submit(std::string_view body) {
  auto value = read_json(body);
  if (!value) {
    return std::unexpected(LlmError::malformed(std::move(value.error())));
  }
  if (const std::string* id = string_member(*value, "batch_id")) {
    return anthropic::BatchHandle{*id, anthropic::BatchInProgress{}};
  }
  return std::unexpected(LlmError::malformed("relay create response missing batch_id"));
}

std::expected<anthropic::BatchHandle, LlmError> parse_relay_status(std::string_view batch_id, std::string_view body) {
  auto value = read_json(body);
  if (!value) {
    return std::unexpected(LlmError::malformed(std::move(value.error())));
  }
  const std::string* status = string_member(*value, "status");
  if (status == nullptr) {
    return std::unexpected(LlmError::malformed("relay status response missing status"));
  }
  anthropic::BatchStatus state = anthropic::BatchOtherStatus{*status};
  if (*status == "in_progress") {
    state = anthropic::BatchInProgress{};
  } else if (*status == "ended") {
    state = anthropic::BatchEnded{};
  }
  return anthropic::BatchHandle{std::string(batch_id), std::move(state)};
}

std::expected<std::vector<anthropic::BatchResult>, LlmError> parse_relay_results(std::string_view body) {
  auto value = read_json(body);
  if (!value) {
    return std::unexpected(LlmError::malformed(std::move(value.error())));
  }
  const std::string* status = string_member(*value, "status");
  if (status == nullptr || *status != "ended") {
    return std::unexpected(LlmError::provider("relay batch has not ended; no results yet"));
  }
  const json* results = member(*value, "results");
  if (results == nullptr || !results->is_array()) {
    return std::unexpected(LlmError::malformed("relay ended response missing results"));
  }
  return anthropic::results_from_json(*results);
}

std::optional<usage::Usage> parse_relay_results_usage(std::string_view body) {
  const json value = json::parse(body, nullptr, /*allow_exceptions=*/false);
  const json* results = member(value, "results");
  if (results == nullptr || !results->is_array()) {
    return std::nullopt;
  }
  std::optional<usage::Usage> sum;
  for (const json& element : *results) {
    const std::optional<usage::Usage> one = usage::anthropic_usage(element);
    if (!one) {
      continue;
    }
    if (!sum) {
      sum.emplace();
    }
    sum->input_tokens += one->input_tokens;
    sum->output_tokens += one->output_tokens;
    sum->cache_read_input_tokens += one->cache_read_input_tokens;
    sum->cache_creation_input_tokens += one->cache_creation_input_tokens;
  }
  return sum;
}

std::expected<std::pair<std::string, usage::Usage>, LlmError> parse_relay_review(std::string_view body) {
  auto value = read_json(body);
  if (!value) {
    return std::unexpected(LlmError::malformed("relay review: " + value.error()));
  }
  const json* answer = member(*value, "json");
  if (answer == nullptr || !answer->is_object()) {
    return std::unexpected(LlmError::malformed("relay review: no json"));
  }
  const json* usage = member(*value, "usage");
  return std::pair{answer->dump(),
                   usage::Usage{.input_tokens = count(usage, "input_tokens"),
                                .output_tokens = count(usage, "output_tokens"),
                                .cache_read_input_tokens = count(usage, "cache_read_input_tokens")}};
}

LlmError relay_status_error(std::string_view operation, uint16_t status, std::string_view body) {
  return status_error("relay " + std::string(operation), status, body);
}

}  // namespace ombrix_core::llm::relay
