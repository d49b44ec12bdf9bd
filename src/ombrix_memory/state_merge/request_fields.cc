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

std::optional<state::StateTable> entity_table(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto table = body.find("table");
  if (table == body.end() || !table->is_string()) return std::nullopt;
  const std::optional<state::StateTable> parsed = state::StateTable::parse(table->get_ref<const std::string&>());
  if (parsed != state::StateTable::People && parsed != state::StateTable::Projects) return std::nullopt;
  return parsed;
}

}  // namespace ombrix_memory::state_merge
