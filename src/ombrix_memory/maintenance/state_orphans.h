#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/sql_literal.h"
#include "ombrix_memory/state/table.h"

// The statement helpers of the deletion since a time: world-model rows that
// lost their evidence, found and swept.
namespace ombrix_memory::maintenance {

// World-model rows (table name, id) whose evidence a deletion touched,
// ordered by table name and then id.
using AffectedSet = std::set<std::pair<std::string, int64_t>>;

// Column 0 of every row of `statement`, in row order, with ?1 bound to
// `cutoff_ms` when the statement uses it.
std::expected<std::vector<int64_t>, sqlite::SqliteError> ids_for(sqlite::Connection& connection,
                                                                 sqlite::SqlLiteral statement, int64_t cutoff_ms);

// The affected rows of `table`, in set order, that still exist, stand on no
// provenance any more and may go: created at or after the cutoff, or never
// pinned or edited by the user.
std::expected<std::vector<int64_t>, sqlite::SqliteError> orphaned(sqlite::Connection& connection,
                                                                  state::StateTable table, const AffectedSet& affected,
                                                                  int64_t cutoff_ms);

// Removes each row through the world model's own row removal, which first
// clears what points at it; answers the rows removed.
std::expected<uint64_t, sqlite::SqliteError> sweep_orphans(sqlite::Connection& connection, state::StateTable table,
                                                           std::span<const int64_t> ids);

}  // namespace ombrix_memory::maintenance
