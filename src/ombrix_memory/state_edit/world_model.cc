#include "ombrix_memory/state_edit/world_model.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace ombrix_memory::state_edit {
namespace {

using nlohmann::ordered_json;

ordered_json optional_json(const auto& value) { return value ? ordered_json(*value) : ordered_json(nullptr); }

ordered_json rows_json(const std::vector<ExportRow>& rows) {
  ordered_json array = ordered_json::array();
  for (const ExportRow& row : rows) array.push_back(to_json(row));
  return array;
}

}  // namespace

ordered_json to_json(const ExportRow& row) {
  ordered_json json;
  json["id"] = row.id;
  json["title"] = row.title;
  json["detail"] = optional_json(row.detail);
  json["status"] = optional_json(row.status);
  json["due_at"] = optional_json(row.due_at);
  json["confidence"] = row.confidence;
  json["possibly"] = row.possibly;
  json["pinned"] = row.pinned;
  json["described"] = row.described;
  if (row.last_evidence_at) json["last_evidence_at"] = *row.last_evidence_at;
  if (row.evidence_count) json["evidence_count"] = *row.evidence_count;
  json["provenance"] = row.provenance;
  if (row.person) {
    ordered_json person;
    person["aliases"] = row.person->aliases;
    person["emails"] = row.person->emails;
    person["handles"] = row.person->handles;
    person["channel"] = optional_json(row.person->channel);
    json["person"] = std::move(person);
  }
  return json;
}

ordered_json to_json(const WorldModel& model) {
  ordered_json json;
  json["people"] = rows_json(model.people);
  json["projects"] = rows_json(model.projects);
  json["commitments"] = rows_json(model.commitments);
  json["open_loops"] = rows_json(model.open_loops);
  return json;
}

std::vector<std::string> json_list(std::optional<std::string_view> column) {
  if (!column) return {};
  const nlohmann::json parsed = nlohmann::json::parse(*column, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array() || !std::ranges::all_of(parsed, [](const nlohmann::json& e) { return e.is_string(); })) {
    return {};
  }
  std::vector<std::string> strings;
  strings.reserve(parsed.size());
  for (const nlohmann::json& element : parsed) strings.push_back(element.get<std::string>());
  return strings;
}

}  // namespace ombrix_memory::state_edit
