#include "ombrix_memory/calendar/attendees.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>
#include <utility>

#include "ombrix_memory/json_fields.h"

namespace ombrix_memory::calendar {

namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 4> kKeys = {"email", "name", "is_self", "response"};

bool is_known_key(std::string_view key) {
  for (auto known : kKeys) {
    if (key == known) return true;
  }
  return false;
}

// Fills one field of `attendee` from `value`; false when the value has the wrong type.
bool assign(Attendee& attendee, std::string_view key, const json& value) {
  if (key == "is_self") {
    if (!value.is_boolean()) return false;
    attendee.is_self = value.get<bool>();
    return true;
  }
  std::optional<std::string>& field = key == "email" ? attendee.email : key == "name" ? attendee.name : attendee.response;
  if (value.is_null()) {
    field.reset();
    return true;
  }
  if (!value.is_string()) return false;
  field = value.get<std::string>();
  return true;
}

std::optional<Attendee> attendee_from(const json& element) {
  Attendee attendee;
  if (element.is_object()) {
    for (const auto& [key, value] : element.items()) {
      if (is_known_key(key) && !assign(attendee, key, value)) return std::nullopt;
    }
    return attendee;
  }
  if (element.is_array() && element.size() <= kKeys.size()) {
    for (size_t i = 0; i < element.size(); ++i) {
      if (!assign(attendee, kKeys[i], element[i])) return std::nullopt;
    }
    return attendee;
  }
  return std::nullopt;
}

}  // namespace

std::string attendees_json(const std::vector<Attendee>& attendees) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& attendee : attendees) {
    nlohmann::ordered_json object;
    object["email"] = attendee.email ? nlohmann::ordered_json(*attendee.email) : nullptr;
    object["name"] = attendee.name ? nlohmann::ordered_json(*attendee.name) : nullptr;
    object["is_self"] = attendee.is_self;
    object["response"] = attendee.response ? nlohmann::ordered_json(*attendee.response) : nullptr;
    list.push_back(std::move(object));
  }
  try {
    return list.dump();
  } catch (const json::exception&) {
    return "[]";
  }
}

std::vector<Attendee> parse_attendees(std::string_view text) {
  const std::optional<FieldedJson> parsed = parse_fielded_json(text, kKeys);
  if (!parsed || parsed->repeated_key || !parsed->value.is_array()) return {};
  const json& list = parsed->value;
  std::vector<Attendee> attendees;
  for (const auto& element : list) {
    auto attendee = attendee_from(element);
    if (!attendee) return {};
    attendees.push_back(std::move(*attendee));
  }
  return attendees;
}

}  // namespace ombrix_memory::calendar
