#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix_memory::search::query {

// The labels of the query's concepts, in order, in the case typed; at most
// terms::kMaxConcepts.
std::vector<std::string> lexical_terms(std::string_view query);

// The FTS5 MATCH expression of `query`: each concept word as a quoted phrase
// with its double quotes doubled, joined by " OR ", so nothing the user types
// can end a phrase or add an operator. Absent when no concept has a word
// (short words and short CJK units go to the gram index instead); callers then
// run no full-text query.
std::optional<std::string> fts_query(std::string_view query);

// Appends `text` as one FTS5 phrase: in double quotes, its own doubled, so no
// character in it can act as query syntax.
void append_phrase(std::string& out, std::string_view text);

}  // namespace ombrix_memory::search::query
