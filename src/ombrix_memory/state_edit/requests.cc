#include "ombrix_memory/state_edit/requests.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "ombrix_base/try.h"
#include "ombrix_memory/json_fields.h"

namespace ombrix_memory::state_edit {
namespace {

using nlohmann::json;
using state::StateTable;

std::unexpected<Refusal> refuse(std::string message) { return std::unexpected(Refusal{std::move(message)}); }

// The request's object. A key given twice is refused rather than letting the
// parser keep the last one: a gate that read the first "table" or "id" must
// not see the edit land on another row.
std::expected<json, Refusal> request_object(std::string_view text, std::span<const std::string_view> keys) {
  std::optional<FieldedJson> parsed = parse_fielded_json(text, keys);
  if (!parsed || !parsed->value.is_object() || parsed->repeated_key) return refuse("invalid state request");
  return std::move(parsed->value);
}

// Readers of the optional keys of an update: false when the value has the wrong type.
using ReadField = bool (*)(const json& value, StatePatch& patch);

template <std::optional<std::string> StatePatch::*field>
bool read_text(const json& value, StatePatch& patch) {
  if (!value.is_string()) return false;
  patch.*field = value.get<std::string>();
  return true;
}

template <Clearable<std::string> StatePatch::*field>
bool read_clearable_text(const json& value, StatePatch& patch) {
  if (value.is_null()) {
    (patch.*field).emplace(std::nullopt);
  } else if (value.is_string()) {
    (patch.*field).emplace(value.get<std::string>());
  } else {
    return false;
  }
  return true;
}

template <Clearable<int64_t> StatePatch::*field>
bool read_clearable_time(const json& value, StatePatch& patch) {
  if (value.is_null()) {
    (patch.*field).emplace(std::nullopt);
    return true;
  }
  const std::optional<int64_t> time = integer_of(value);
  if (time) (patch.*field).emplace(*time);
  return time.has_value();
}

template <std::optional<std::vector<std::string>> StatePatch::*field>
bool read_list(const json& value, StatePatch& patch) {
  std::vector<std::string> entries;
  if (!value.is_null()) {
    if (!value.is_array()) return false;
    for (const json& entry : value) {
      if (!entry.is_string()) return false;
      entries.push_back(entry.get<std::string>());
    }
  }
  patch.*field = std::move(entries);
  return true;
}

struct PatchKey {
  std::string_view name;
  ReadField read;
};

// In the order their types are checked.
constexpr std::array<PatchKey, 10> kPatchKeys = {{
    {"name", read_text<&StatePatch::name>},
    {"description", read_text<&StatePatch::description>},
    {"status", read_text<&StatePatch::status>},
    {"summary", read_clearable_text<&StatePatch::summary>},
    {"due_at", read_clearable_time<&StatePatch::due_at>},
    {"aliases", read_list<&StatePatch::aliases>},
    {"emails", read_list<&StatePatch::emails>},
    {"handles", read_list<&StatePatch::handles>},
    {"channel", read_clearable_text<&StatePatch::channel>},
    {"deferred_until", read_clearable_time<&StatePatch::deferred_until>},
}};

constexpr std::array<std::string_view, 12> kEditKeys = {
    "table",  "id",      "name",   "description", "status",  "summary",
    "due_at", "aliases", "emails", "handles",     "channel", "deferred_until",
};

constexpr std::array<std::string_view, 4> kCreateKeys = {"table", "description", "due_at", "person_id"};

bool only_keys(const json& object, std::span<const std::string_view> keys) {
  return std::ranges::all_of(object.items(),
                             [&](const auto& item) { return std::ranges::find(keys, item.key()) != keys.end(); });
}

// The table a "table" value names, when it is a string naming one.
std::optional<StateTable> table_of(const json& object) {
  const auto found = object.find("table");
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return StateTable::parse(found->get_ref<const std::string&>());
}

// Absent and null are none; an integer is itself; anything else is the wrong type.
std::expected<std::optional<int64_t>, Refusal> optional_integer(const json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  const std::optional<int64_t> number = integer_of(*found);
  if (!number) return refuse("invalid field type");
  return number;
}

}  // namespace

std::expected<StateEditRequest, Refusal> parse_request(std::string_view text) {
  const json object = OMBRIX_TRY(request_object(text, kEditKeys));
  const std::optional<StateTable> table = table_of(object);
  if (!table) return refuse("invalid table");
  const auto id_value = object.find("id");
  const std::optional<int64_t> id = id_value == object.end() ? std::nullopt : integer_of(*id_value);
  if (!id || *id < 1) return refuse("invalid id");
  StateEditRequest request{*table, *id, {}};
  for (const PatchKey& key : kPatchKeys) {
    const auto found = object.find(key.name);
    if (found != object.end() && !key.read(*found, request.patch)) return refuse("invalid field type");
  }
  if (!only_keys(object, kEditKeys)) return refuse("invalid field");
  return request;
}

std::expected<StateCreateRequest, Refusal> parse_create_request(std::string_view text) {
  const json object = OMBRIX_TRY(request_object(text, kCreateKeys));
  if (!only_keys(object, kCreateKeys)) return refuse("invalid field");
  const std::optional<StateTable> table = table_of(object);
  if (!table || (*table != StateTable::Commitments && *table != StateTable::OpenLoops)) {
    return refuse("invalid table");
  }
  const auto description = object.find("description");
  if (description == object.end() || !description->is_string()) return refuse("invalid description");
  StateCreateRequest request{*table, description->get<std::string>(), std::nullopt, std::nullopt};
  request.due_at = OMBRIX_TRY(optional_integer(object, "due_at"));
  if (request.due_at && *table == StateTable::OpenLoops) return refuse("invalid field for table");
  request.person_id = OMBRIX_TRY(optional_integer(object, "person_id"));
  if (request.person_id && *request.person_id < 1) return refuse("invalid id");
  return request;
}

}  // namespace ombrix_memory::state_edit
