#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"
#include "ombrix_memory/state_edit/world_model.h"

// Readers of the whole world model, its pages and single entities, as the user
// sees them. The export is complete: no row is left out for its confidence,
// status, visibility or support, except the user's own person record, which is
// never part of it. They write nothing; each reads from one snapshot.
//
// Orders: people by display name without ASCII case, projects by name the
// same way, commitments with a due time first by due time, open loops by
// opening time; ties by id.
namespace ombrix_memory::state_edit {

// The query of one table's rows in export order, with the columns id, title,
// detail, status, due at, confidence (as shown), pinned, described, last
// evidence at and evidence count.
const std::string& rows_sql(state::StateTable table);

// Every row of the four tables, each with its evidence event ids and, for a
// person, its person fields; `possibly` is left false for the caller to set.
// (`export` itself is a keyword.)
std::expected<WorldModel, sqlite::SqliteError> export_all(sqlite::Connection& connection);

// The row counts of the four tables, the user's own person record not counted.
std::expected<WorldCounts, sqlite::SqliteError> export_counts(sqlite::Connection& connection);

// At most `limit` rows of one table in export order after skipping `offset`;
// a negative offset or limit counts as 0. `possibly` is left false.
std::expected<std::vector<ExportRow>, sqlite::SqliteError> export_page(sqlite::Connection& connection,
                                                                      state::StateTable table, int64_t offset,
                                                                      int64_t limit);

// One row by id, `possibly` set below 0.8; none when there is no such row.
// People and projects come as read_entity_page gives them without the page
// summary; commitments and open loops carry no last evidence time or count.
std::expected<std::optional<ExportRow>, sqlite::SqliteError> export_entity(sqlite::Connection& connection,
                                                                          state::StateTable table, int64_t id);

// A person (never the user's own record) or a project by id, `possibly` set
// below 0.8; none when there is no such row, and for the other tables, which
// have no entity pages. With `page_summary` the detail is the summary of the
// generated page rather than the stored one, and none once the user has
// reworded the row, since the generated text no longer describes it.
std::expected<std::optional<ExportRow>, sqlite::SqliteError> read_entity_page(sqlite::Connection& connection,
                                                                             state::StateTable table, int64_t id,
                                                                             bool page_summary);

}  // namespace ombrix_memory::state_edit
