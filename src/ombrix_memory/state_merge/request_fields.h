#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "ombrix_memory/state/table.h"
#include "ombrix_memory/state_edit/clean_text.h"

namespace ombrix_memory::state_merge {

// A record id given in a request: a JSON integer from 1 to the largest signed
// 64-bit value. 2.0, "2", 0 and 2^63 are none.
std::optional<int64_t> positive_id(const nlohmann::json& value);

// The distinct record ids of a JSON array, ascending; none when an element is
// not a record id.
std::optional<std::vector<int64_t>> distinct_positive_ids(const nlohmann::json& array);

// Parses a merge or keep-separate request into `parsed` and answers the
// table its "table" member names: "body is not JSON" when it does not parse,
// "table must be people or projects" when it is no object or names no such table.
std::expected<state::StateTable, state_edit::Refusal> parse_entity_request(std::string_view body,
                                                                          nlohmann::json& parsed);

}  // namespace ombrix_memory::state_merge
