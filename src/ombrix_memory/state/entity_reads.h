#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/admitted.h"
#include "ombrix_memory/state/rows.h"

// People and projects as every part of the system reads them: only rows still
// supported by evidence or pinned by the user, with the confidence shown at
// least 0.85 while the row's entity page is visible (the stored value never changes).
namespace ombrix_memory::state {

// The person with this id; none when there is none or it is unsupported. A
// person whose page is not visible is still returned, with its stored confidence.
std::expected<std::optional<PersonRow>, sqlite::SqliteError> get_person(sqlite::Connection& connection, int64_t id);
std::expected<std::optional<ProjectRow>, sqlite::SqliteError> get_project(sqlite::Connection& connection, int64_t id);

// The visible people inside the admitted set, in ranking order (public
// figures last), `limit` rows from `offset` (a negative limit gives none).
// Unsupported rows are left out after the window is taken, so a page may hold
// fewer rows although more follow: ask the next page from offset + limit.
std::expected<std::vector<PersonRow>, sqlite::SqliteError> people_page_admitted(
    sqlite::Connection& connection, int64_t limit, int64_t offset, const std::optional<AdmittedIds>& admitted);
// The same for projects, media and public projects after the user's own.
std::expected<std::vector<ProjectRow>, sqlite::SqliteError> projects_page_admitted(
    sqlite::Connection& connection, int64_t limit, int64_t offset, const std::optional<AdmittedIds>& admitted);

}  // namespace ombrix_memory::state
