#include "ombrix_memory/state_split/request.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

#include "ombrix_memory/ascii.h"
#include "ombrix_memory/state_merge/request_fields.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state_split {
namespace {

using state_edit::Refusal;

constexpr size_t kMostEvents = 5000;

std::unexpected<Refusal> refused(const char* message) { return std::unexpected(Refusal{message}); }

// The identifiers as given, trimmed, each spelling once whatever its ASCII case.
std::expected<std::vector<std::string>, Refusal> identifiers(const nlohmann::json& aliases) {
  if (!aliases.is_array()) return refused("invalid field type");
  for (const nlohmann::json& alias : aliases) {
    if (!alias.is_string()) return refused("invalid field type");
  }
  std::vector<std::string> kept;
  std::vector<std::string> folded;
  for (const nlohmann::json& alias : aliases) {
    const std::string_view trimmed = ombrix_redact::unicode::trim_white_space(alias.get_ref<const std::string&>());
    if (trimmed.empty()) return refused("invalid alias");
    std::string key = ascii_lower(trimmed);
    if (std::ranges::find(folded, key) != folded.end()) continue;
    folded.push_back(std::move(key));
    kept.emplace_back(trimmed);
  }
  return kept;
}

}  // namespace

std::expected<SplitRequest, state_edit::Refusal> parse_request(std::string_view body) {
  static constexpr std::array<std::string_view, 5> kFields = {"id", "name", "table", "aliases", "event_ids"};
  const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) return refused("invalid split request");
  for (const auto& [key, value] : parsed.items()) {
    if (std::ranges::find(kFields, key) == kFields.end()) return refused("invalid field");
  }
  SplitRequest request;

  const auto table = parsed.find("table");
  const std::optional<state::StateTable> named =
      table != parsed.end() && table->is_string() ? state::StateTable::parse(table->get_ref<const std::string&>())
                                                  : std::nullopt;
  if (!named) return refused("invalid table");
  if (*named != state::StateTable::People && *named != state::StateTable::Projects) {
    return refused("invalid table for split");
  }
  request.table = *named;

  const auto id = parsed.find("id");
  const std::optional<int64_t> record = id != parsed.end() ? state_merge::positive_id(*id) : std::nullopt;
  if (!record) return refused("invalid id");
  request.id = *record;

  const auto name = parsed.find("name");
  if (name == parsed.end()) return refused("invalid split: name required");
  if (!name->is_string()) return refused("invalid field type");
  request.name = name->get<std::string>();

  const auto events = parsed.find("event_ids");
  if (events == parsed.end()) return refused("invalid split: no events chosen");
  if (!events->is_array()) return refused("invalid field type");
  std::optional<std::vector<int64_t>> event_ids = state_merge::distinct_positive_ids(*events);
  if (!event_ids) return refused("invalid event id");
  if (event_ids->empty()) return refused("invalid split: no events chosen");
  if (event_ids->size() > kMostEvents) return refused("invalid split: too many events");
  request.event_ids = std::move(*event_ids);

  if (const auto aliases = parsed.find("aliases"); aliases != parsed.end() && !aliases->is_null()) {
    auto given = identifiers(*aliases);
    if (!given) return std::unexpected(std::move(given.error()));
    request.aliases = std::move(*given);
  }
  if (request.table == state::StateTable::Projects && !request.aliases.empty()) {
    return refused("invalid field for table");
  }
  return request;
}

}  // namespace ombrix_memory::state_split
