#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// How much of the world model moved since a time, for the dashboard and the evening wrap.
namespace ombrix_memory::state {

// Rows of people, projects, commitments, open loops and knowledge entities
// whose updated_at is at or after `since`: edits, extraction updates and new
// evidence quotes all move it.
std::expected<int64_t, sqlite::SqliteError> count_changed_since(sqlite::Connection& connection, int64_t since);
// Commitments done, and open loops closed, at or after `since`.
std::expected<int64_t, sqlite::SqliteError> count_commitments_done_since(sqlite::Connection& connection, int64_t since);
std::expected<int64_t, sqlite::SqliteError> count_open_loops_closed_since(sqlite::Connection& connection,
                                                                          int64_t since);

}  // namespace ombrix_memory::state
