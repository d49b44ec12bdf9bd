#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/terms/concepts.h"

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

// The expression one concept word is looked for with in a trigram index that
// holds text as captured: its phrase, and for a word of printable ASCII also
// its full-width spelling ("api" OR "ａｐｉ"). Japanese text often writes Latin
// letters and digits full-width (ＡＰＩ, １５０), and such an index does not
// fold widths; the scorer compares normalised text, where the two are equal.
std::string trigram_expression(std::string_view word);

// The trigram expressions of the concepts that have a word, in order, joined
// by " OR ": fts_query widened to the full-width spellings. Absent when no
// concept has a word.
std::optional<std::string> trigram_query(std::span<const terms::Concept> concepts);

// Appends `text` as one FTS5 phrase: in double quotes, its own doubled, so no
// character in it can act as query syntax.
void append_phrase(std::string& out, std::string_view text);

}  // namespace ombrix_memory::search::query
