#pragma once

#include <string>
#include <string_view>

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

}  // namespace ombrix_memory::entity_pages
