#pragma once

// Text into the units lexical search matches on: one normal form for
// comparison, runs of one script, CJK units and their two-character grams,
// the concepts of a query, and the match form of one candidate with its term
// frequency. Pure computation on borrowed text; nothing here fails, shares
// state or touches the database.
//
// Invalid UTF-8 passes through every function as opaque one-byte characters of
// class Other (see ombrix_redact/unicode.h); a character is a Unicode scalar
// value throughout.
#include "ombrix_memory/search/terms/concepts.h"     // Concept, query_concepts
#include "ombrix_memory/search/terms/dates.h"        // strip_japanese_dates
#include "ombrix_memory/search/terms/grams.h"        // bigrams, collect_grams, gram_set, index_grams
#include "ombrix_memory/search/terms/match_text.h"   // MatchText and its term frequency
#include "ombrix_memory/search/terms/normalize.h"    // nfkc, normalize
#include "ombrix_memory/search/terms/occurrences.h"  // occurrences
#include "ombrix_memory/search/terms/script.h"       // Script, script, ScriptRun, segments, cjk_units
#include "ombrix_memory/search/terms/word_lists.h"   // is_particle, is_short_stopword
