#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

// Splitting a person or project the memory wrongly fused into one, and the
// blocks that keep two records apart afterwards.
namespace ombrix_memory::state_split {

// When the user last kept people (projects) `a` and `b` apart, by a
// keep-separate decision or a split, in either direction: the newest such
// decision's time, or none. A row and itself, and commitments or open loops,
// are never blocked and cost no query.
std::expected<std::optional<int64_t>, sqlite::SqliteError> is_merge_blocked(sqlite::Connection& connection,
                                                                            state::StateTable table, int64_t a,
                                                                            int64_t b);

// Whether the table has row `id` and it was created at or before `time`. Ids
// of deleted rows are reused, so a decision recorded at `time` is about the
// row now holding the id only when this holds.
std::expected<bool, sqlite::SqliteError> row_predates(sqlite::Connection& connection, state::StateTable table,
                                                      int64_t id, int64_t time);

}  // namespace ombrix_memory::state_split
