#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state_merge {

// A record id given in a request: a JSON integer from 1 to the largest signed
// 64-bit value. 2.0, "2", 0 and 2^63 are none.
std::optional<int64_t> positive_id(const nlohmann::json& value);

// The distinct record ids of a JSON array, ascending; none when an element is
// not a record id.
std::optional<std::vector<int64_t>> distinct_positive_ids(const nlohmann::json& array);

// The table a merge or keep-separate request names in its "table" member:
// people or projects; none for anything else, or when `body` is no object.
std::optional<state::StateTable> entity_table(const nlohmann::json& body);

}  // namespace ombrix_memory::state_merge
