#include "ombrix_core/llm/relay/bodies.h"

#include <nlohmann/json.hpp>

namespace ombrix_core::llm::relay {
namespace {

// "." is encoded too, so an id of dots cannot become a dot segment that a
// client resolves against the path.
bool unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '~';
}

}  // namespace

std::expected<std::string, LlmError> submit_body(const RelayConfig& config, std::span<const anthropic::BatchItem> items,
                                                 const std::optional<std::string>& client_request_id) {
  const std::optional<std::string>& system = items.empty() ? std::nullopt : items.front().system;
  for (const anthropic::BatchItem& item : items) {
    if (item.system != system) {
      return std::unexpected(LlmError::provider("batch items must share one system prompt (or none)"));
    }
  }
  nlohmann::json objects = nlohmann::json::array();
  for (const anthropic::BatchItem& item : items) {
    objects.push_back({{"custom_id", item.custom_id}, {system ? "data" : "chunk", item.data}});
  }
  nlohmann::json body = {
      {"purpose", items.empty() ? std::string("batch") : items.front().kind},
      {"model_class", wire_text(config.model_class())},
      {"items", std::move(objects)},
  };
  if (system) {
    body["system"] = *system;
  }
  if (!client_request_id) {
    return std::unexpected(LlmError::provider("relay submission requires a durable attempt identity"));
  }
  body["client_request_id"] = *client_request_id;
  return body.dump();
}

std::string review_body(const anthropic::BatchItem& item) {
  return nlohmann::json{{"purpose", item.kind}, {"system", item.system.value_or("")}, {"user", item.data}}.dump();
}

std::string status_path(std::string_view batch_id) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string path = "/v1/batch/";
  for (const char c : batch_id) {
    if (unreserved(c)) {
      path.push_back(c);
    } else {
      const auto byte = static_cast<unsigned char>(c);
      path.append({'%', kHex[byte >> 4], kHex[byte & 0x0F]});
    }
  }
  return path;
}

}  // namespace ombrix_core::llm::relay
