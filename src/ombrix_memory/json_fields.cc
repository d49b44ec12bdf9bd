#include "ombrix_memory/json_fields.h"

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace ombrix_memory {

std::optional<FieldedJson> parse_fielded_json(std::string_view text, std::span<const std::string_view> fields) {
  using nlohmann::json;
  std::optional<std::string> repeated_key;
  std::vector<std::set<std::string>> open_objects;
  auto watch_keys = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) {
      open_objects.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      open_objects.pop_back();
    } else if (event == json::parse_event_t::key && open_objects.size() == 1 && !repeated_key) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (std::ranges::find(fields, key) != fields.end() && !open_objects.back().insert(key).second) {
        repeated_key = key;
      }
    }
    return true;
  };
  json value = json::parse(text, watch_keys, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return FieldedJson{std::move(value), std::move(repeated_key)};
}

std::optional<int64_t> integer_of(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

}  // namespace ombrix_memory
