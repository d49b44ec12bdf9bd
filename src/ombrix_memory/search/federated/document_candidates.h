#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/federated/candidate.h"
#include "ombrix_memory/search/federated/options.h"
#include "ombrix_memory/search_documents/hydrate.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Document candidates: the search documents the document lanes found.
namespace ombrix_memory::search::federated {

// Puts a candidate for each document that reaches the score floor and, with
// a window start, overlaps [start, min(end, now)); answers the ids kept. A
// period summary also cites the summaries it was built from.
std::expected<std::set<int64_t>, sqlite::SqliteError> hydrate_derived(
    sqlite::Connection& connection, std::string_view query, const FederatedSearchOptions& options, int64_t now_ms,
    std::vector<search_documents::SearchDocument> documents, CandidateMap& candidates);

}  // namespace ombrix_memory::search::federated
