#include "ombrix_core/llm/anthropic/batch.h"

#include <nlohmann/json.hpp>

namespace ombrix_core::llm::anthropic {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) {
    return std::nullopt;
  }
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) {
    return std::nullopt;
  }
  return found->get<std::string>();
}

}  // namespace

std::vector<BatchResult> results_from_json(const nlohmann::json& elements) {
  std::vector<BatchResult> results;
  if (!elements.is_array()) {
    return results;
  }
  results.reserve(elements.size());
  for (const nlohmann::json& element : elements) {
    BatchResult result{.custom_id = string_member(element, "custom_id").value_or(""),
                       .text = string_member(element, "text"),
                       .error = std::nullopt};
    if (!result.text) {
      result.error = string_member(element, "error").value_or("missing text and error");
    }
    results.push_back(std::move(result));
  }
  return results;
}

}  // namespace ombrix_core::llm::anthropic
