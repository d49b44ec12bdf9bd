#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/documents/candidate.h"
#include "ombrix_memory/search/documents/kind_filter.h"
#include "ombrix_memory/search/documents/window.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::search::documents {

// Most documents the full-text index proposes to one search.
inline constexpr int64_t kFtsCandidates = 100;

// The documents of search_documents_fts matching `expression` (an FTS5
// expression whose every term is a quoted phrase) that are clean, not
// journaled for repair, of a kind `filter` admits, meeting the window bound
// by bound, and admitted when a set is given: at most kFtsCandidates, by the
// index's own bm25() rank (in `score`), then by id. A stored kind that is not
// a document kind fails with InvalidDocument "document_kind".
std::expected<std::vector<DocumentCandidate>, search_documents::SearchDocumentError> search_documents_fts_admitted(
    sqlite::Connection& db, std::string_view expression, const DocumentWindow& window, DocumentKindFilter filter,
    const std::optional<std::set<int64_t>>& admitted);

}  // namespace ombrix_memory::search::documents
