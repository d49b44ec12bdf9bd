#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"
#include "ombrix_memory/state_edit/clean_text.h"
#include "ombrix_memory/state_merge/answer.h"

namespace ombrix_memory::state_merge {

// The user's request to make records one.
struct MergeRequest {
  state::StateTable table = state::StateTable::People;
  std::vector<int64_t> ids;  // ascending, distinct, 2 to 10
  bool operator==(const MergeRequest&) const = default;
};

struct MergeOutcome {
  int64_t survivor_id = 0;
  int64_t merged = 0;  // records folded into the survivor
  bool operator==(const MergeOutcome&) const = default;
};

// Reads {"table": "people" or "projects", "ids": [record ids]}; other keys
// are ignored. Refusals, first failing rule first: "body is not JSON",
// "table must be people or projects", "ids must be a list", "ids must be
// positive integers", "name at least two different records", "too many
// records for one merge".
std::expected<MergeRequest, state_edit::Refusal> parse_merge(std::string_view body);

// Folds the requested records into one (entity_dedupe::merge). Not found
// when one of them does not exist; refused, writing nothing, with "these
// records cannot be merged: you split them apart, or edited both by hand"
// when the user kept two of them apart or edited two of them.
std::expected<Answer<MergeOutcome>, sqlite::SqliteError> merge(sqlite::Connection& connection,
                                                               const MergeRequest& request, int64_t now);

// Whether the table has a row with this id.
std::expected<bool, sqlite::SqliteError> exists(sqlite::Connection& connection, state::StateTable table, int64_t id);

}  // namespace ombrix_memory::state_merge
