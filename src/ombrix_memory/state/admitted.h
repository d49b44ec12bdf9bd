#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace ombrix_memory::state {

// The row ids a reader may return, when the caller's context may see only
// some (a host admission's source filter); no set admits every row, an empty
// one admits nothing. Readers pass it to the database as one parameter.
using AdmittedIds = std::set<int64_t>;

// The set as the statements bind it: its ids as a JSON array in ascending
// order ("[3,7]"), or none (NULL) without a set.
std::optional<std::string> admitted_json(const std::optional<AdmittedIds>& admitted);

// " AND <column> IN (<ids>)" for callers that restrict a statement of their
// own to given rows; empty without a list, and "IN ()" (no row) for an empty
// one. `column` is a name of the program's.
std::string id_scope(std::string_view column, std::optional<std::span<const int64_t>> ids);

}  // namespace ombrix_memory::state
