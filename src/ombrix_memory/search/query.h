#pragma once

// One reading of a user's memory question for every search lane: its time
// window, lexical terms, names, anchors, topic and source kind, and the FTS5
// expression of a query. Pure computation; nothing here touches the database
// or fails.
#include "ombrix_memory/search/query/anchors.h"  // QueryAnchor, push_anchor, query_anchors
#include "ombrix_memory/search/query/fts.h"      // lexical_terms, fts_query
#include "ombrix_memory/search/query/plan.h"     // MemoryQueryPlan, plan_memory_query
#include "ombrix_memory/search/query/words.h"    // normalize_words, contains_phrase, is_source_cue
