#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

// Which people and projects deserve a page and a place in lists. The
// conditions are SQL text written into the callers' statements, so every list
// filters and sorts in the database, never row by row.
namespace ombrix_memory::entity_pages {

// An SQL condition over the people row (projects row when `project`) under
// `alias`, true when the row is shown: never the user's own person row;
// always a row the user touched (pinned or edited); otherwise only with
// confidence of at least 0.5 and neither thin (an extracted row seen in fewer
// than two mentions) nor junk (not a person or not a project, a project named
// like a sentence or a task). `alias` is a name of the program's own.
std::string visible_sql(bool project, std::string_view alias);

// The order of people (projects) lists under `alias`, without the words ORDER
// BY: public figures (media and public projects) after everyone else, then by
// engagement, mentions and the newest mention or evidence, the lowest id first.
std::string rank_sql(bool project, std::string_view alias);

// Recounts the mentions of one person or project from its evidence (distinct
// pairs of source application and clock hour) and marks its page for
// rewriting. Commitments and open loops have no page: nothing happens.
std::expected<void, sqlite::SqliteError> recount(sqlite::Connection& connection, state::StateTable table, int64_t id);

// Whether a project "name" is a source file name: no space, and an extension
// after a last dot that is not the first byte ("notes.MD" yes, ".rs" no).
bool source_filename(std::string_view text);
// Whether a project "name" is a work item: a pull request or issue number
// ("PR #12", "#88"), a commit subject or branch ("fix(ui): crash",
// "chore/bump-deps") or a path to a source file.
bool project_work_item(std::string_view text);
// The repository part of an "owner/repository" name ("acme/data-pipe" gives
// "data-pipe"), a slice of `text`; none for anything else.
std::optional<std::string_view> repo_path_project(std::string_view text);

}  // namespace ombrix_memory::entity_pages
