#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"
#include "ombrix_memory/state_edit/clean_text.h"
#include "ombrix_memory/state_merge/answer.h"

namespace ombrix_memory::state_merge {

// The user's decision that two records are different people (projects).
struct KeepSeparateRequest {
  state::StateTable table = state::StateTable::People;
  int64_t id = 0;
  int64_t other_id = 0;
  bool operator==(const KeepSeparateRequest&) const = default;
};

// Reads {"table": "people" or "projects", "id": n, "other_id": m}; other
// keys are ignored. Refusals, first failing rule first: "body is not JSON",
// "table must be people or projects", "id must be a positive integer",
// "other_id must be a positive integer", "name two different records".
std::expected<KeepSeparateRequest, state_edit::Refusal> parse_keep_separate(std::string_view body);

// Records the decision, so that neither the candidate search nor any merge
// joins the two again. Not found when either record does not exist; the same
// decision twice is recorded once.
std::expected<Answer<Done>, sqlite::SqliteError> keep_separate(sqlite::Connection& connection,
                                                               const KeepSeparateRequest& request, int64_t now);

}  // namespace ombrix_memory::state_merge
