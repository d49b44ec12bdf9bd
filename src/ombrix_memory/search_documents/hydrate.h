#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ombrix_memory/search_documents/document.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/sql_literal.h"

// Turning the ids of candidate documents into the documents a search may
// show. Only a document proven current is served: clean, not journaled, its
// source still there with the change time it was built from, and a fresh
// build of the source identical to it.
namespace ombrix_memory::search_documents {

// One served document, as stored, with its evidence.
struct SearchDocument {
  int64_t id = 0;
  SearchDocumentKind kind = SearchDocumentKind::Person;
  SourceRef source = SourceRef::of(SourceRef::Person, 0);
  std::string title = {};
  std::string body = {};
  std::optional<int64_t> period_start_ms = std::nullopt;
  std::optional<int64_t> period_end_ms = std::nullopt;
  double confidence = 0.0;
  GenerationMeta generation = {};
  std::string content_digest = {};
  int64_t source_updated_at_ms = 0;
  bool is_dirty = false;  // never set in a served document
  std::optional<int64_t> dirty_at_ms = std::nullopt;
  int64_t last_projected_at_ms = 0;
  int64_t created_at_ms = 0;
  int64_t updated_at_ms = 0;
  std::vector<EvidenceRef> evidence = {};  // in stored order

  friend bool operator==(const SearchDocument&, const SearchDocument&) = default;
};

// The current documents among `ids` (any number of them, repeats and
// unknown ids allowed), in ascending id order. The candidates are read and
// verified in one read scope, so each is proven against one view of its
// source. With `mark_stale`, every candidate found stale is then marked dirty
// (and a world-model source journaled for the reconcile pass); those writes
// never fail the call. Any other error fails the whole call, with no partial
// result. No ids: no result, and the database is not touched.
std::expected<std::vector<SearchDocument>, SearchDocumentError> hydrate_documents_in(sqlite::Connection& connection,
                                                                                     std::span<const int64_t> ids,
                                                                                     bool mark_stale);

// The change time of row `id` of `table` (the integer in `column`), for a row
// that also meets `condition` when one is given; none without such a row.
std::expected<std::optional<int64_t>, SearchDocumentError> freshness_i64(sqlite::Connection& connection,
                                                                         sqlite::SqlLiteral table,
                                                                         sqlite::SqlLiteral column, int64_t id,
                                                                         std::optional<sqlite::SqlLiteral> condition);

}  // namespace ombrix_memory::search_documents
