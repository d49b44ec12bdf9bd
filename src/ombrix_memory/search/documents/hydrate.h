#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ombrix_memory/search/checkpoint.h"
#include "ombrix_memory/search/documents/kind_filter.h"
#include "ombrix_memory/search/documents/window.h"
#include "ombrix_memory/search/ranking.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search::documents {

// The candidates worth ranking, in the order read: each one's match text
// beside its kind.
struct KeptDocuments {
  std::vector<MatchCandidate> texts;
  std::vector<search_documents::SearchDocumentKind> kinds;
};

// Reads the documents of `ids` back, 100 at a time, calling `checkpoint`
// before each chunk and each row, and keeps those of a known kind that
// `filter` admits whose period, when they have one, meets the window.
std::expected<KeptDocuments, sqlite::SqliteError> read_kept_documents(sqlite::Connection& db,
                                                                      std::span<const int64_t> ids,
                                                                      const DocumentWindow& window,
                                                                      DocumentKindFilter filter,
                                                                      const Checkpoint& checkpoint);

}  // namespace ombrix_memory::search::documents
