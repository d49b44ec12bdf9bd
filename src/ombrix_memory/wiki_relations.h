#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

// The wiki's typed relations between people, projects and knowledge entities
// ("A works on B"), each backed by one evidence row per event that states it.
namespace ombrix_memory::wiki_relations {

// Hands the relation evidence of one person (project) over to another, when a
// merge folds `from_id` into `to_id` or a split moves events from `from_id` to
// the new `to_id`: only the rows of `event_id` when one is given. A relation
// between the two rows would link a node with itself and goes. Where the
// target already holds the same relation for the event, its quote is kept
// unless the target's own evidence quotes the moved line and not the kept one.
// Commitments and open loops have no node: nothing happens. Runs in the
// caller's transaction; its copy and its delete land only together with it.
std::expected<void, sqlite::SqliteError> move_endpoint(sqlite::Connection& connection, state::StateTable table,
                                                       int64_t from_id, int64_t to_id,
                                                       std::optional<int64_t> event_id);

}  // namespace ombrix_memory::wiki_relations
