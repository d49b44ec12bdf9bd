#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/checkpoint.h"
#include "ombrix_memory/search/documents/candidate.h"
#include "ombrix_memory/search/documents/kind_filter.h"
#include "ombrix_memory/search/documents/window.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

// Lexical search over the search documents: candidates from the trigram index
// search_documents_fts and, for concepts it cannot match, from a scan of the
// text; at most 220 read back, filtered by kind and period, and ranked by the
// event search's BM25 scorer with document frequencies counted over the
// candidates themselves. Read-only.
namespace ombrix_memory::search::documents {

// The documents best matching `query`, at most `limit`, best first (ties by
// ascending id): of a kind `filter` admits, meeting `window`, in `admitted`
// when given, never dirty or waiting in the repair journal. Any database or
// checkpoint error ends the search with nothing returned.
std::expected<std::vector<DocumentCandidate>, search_documents::SearchDocumentError> search_documents_admitted(
    sqlite::Connection& db, std::string_view query, const DocumentWindow& window, DocumentKindFilter filter,
    size_t limit, const std::optional<std::set<int64_t>>& admitted, const Checkpoint& checkpoint);

}  // namespace ombrix_memory::search::documents
