#pragma once

#include <cstdint>
#include <expected>
#include <span>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state_collapse {

// Folds one group of repeats (as `CollapseRows::groups` found it) into a
// single row, inside one immediate scope: the group is read again and left
// alone (answering 0) unless every id is still an active row and the rows
// still group. The survivor is the pinned row, else a reworded one, else the
// most confident, else the earliest; it takes over the others' evidence (one
// link per event), their person, project and due time where it has none
// (unless pinned), the group's earliest creation time and its newest evidence
// time, and the others are removed. Answers how many rows were folded away.
std::expected<uint64_t, sqlite::SqliteError> apply_collapse_group(sqlite::Connection& connection,
                                                                  state::StateTable table, std::span<const int64_t> ids,
                                                                  int64_t now);

}  // namespace ombrix_memory::state_collapse
