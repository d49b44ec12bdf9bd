#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

// Changes of the world model that the user, or a pass acting for the user, makes.
namespace ombrix_memory::state_edit {

// Removes one world-model row with its provenance, after clearing what points
// at it (a person's commitments and open loops lose their counterparty, a
// project's commitments, open loops and threads their project, a commitment
// its disputes). Runs in the caller's transaction and opens no savepoint, so
// a caller removing several rows keeps them one unit. Answers the rows removed
// from the table itself: 0 when no row has that id. Entity pages, knowledge
// relations, merge blocks and search documents are left to their owners.
std::expected<int64_t, sqlite::SqliteError> remove_state_row(sqlite::Connection& connection, state::StateTable table,
                                                            int64_t id);

}  // namespace ombrix_memory::state_edit
