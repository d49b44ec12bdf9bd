#include "ombrix_memory/state_merge/request_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace ombrix_memory::state_merge {

std::optional<int64_t> positive_id(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t id = value.get<uint64_t>();
    if (id == 0 || id > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(id);
  }
  if (value.is_number_integer() && value.get<int64_t>() > 0) return value.get<int64_t>();
  return std::nullopt;
}

std::optional<std::vector<int64_t>> distinct_positive_ids(const nlohmann::json& array) {
  std::vector<int64_t> ids;
  for (const nlohmann::json& element : array) {
    const std::optional<int64_t> id = positive_id(element);
    if (!id) return std::nullopt;
    ids.push_back(*id);
  }
  std::ranges::sort(ids);
  const auto repeats = std::ranges::unique(ids);
  ids.erase(repeats.begin(), repeats.end());
  return ids;
}

std::expected<state::StateTable, state_edit::Refusal> parse_entity_request(std::string_view body,
                                                                          nlohmann::json& parsed) {
  parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::unexpected(state_edit::Refusal{"body is not JSON"});
  const auto table = parsed.is_object() ? parsed.find("table") : parsed.end();
  const std::optional<state::StateTable> named =
      table != parsed.end() && table->is_string() ? state::StateTable::parse(table->get_ref<const std::string&>())
                                                  : std::nullopt;
  if (named != state::StateTable::People && named != state::StateTable::Projects) {
    return std::unexpected(state_edit::Refusal{"table must be people or projects"});
  }
  return *named;
}

}  // namespace ombrix_memory::state_merge
