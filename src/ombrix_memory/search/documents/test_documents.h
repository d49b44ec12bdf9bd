#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/testing/sql.h"

// Search documents written straight into the projection, for tests of the
// document search: the search reads only the projection, never the sources.
namespace ombrix_memory::search::documents::testing {

using search_documents::SearchDocumentKind;

struct Period {
  int64_t start_ms = 0;
  int64_t end_ms = 0;
};

// The source table a document of `kind` comes from.
inline std::string source_table_of(SearchDocumentKind kind) {
  using search_documents::SourceRef;
  if (kind == SearchDocumentKind::Brief) return std::string(SourceRef::brief("2026-03-01").source_table());
  return std::string(SourceRef::of(static_cast<SourceRef::Variant>(static_cast<int>(kind)), 1).source_table());
}

// A clean document of `kind`, keyed by a source id of its own; answers its id.
inline int64_t add_document(sqlite::Connection& db, SearchDocumentKind kind, std::string_view title,
                            std::string_view body, std::optional<Period> period = std::nullopt) {
  ombrix_memory::testing::run(
      db,
      "INSERT INTO search_documents (document_kind, source_table, source_id, title, body, period_start_ms, "
      "period_end_ms, confidence, generation_kind, content_digest, source_updated_at_ms, last_projected_at_ms, "
      "created_at_ms, updated_at_ms) "
      "VALUES (?1, ?2, (SELECT COALESCE(max(id), 0) + 1 FROM search_documents), ?3, ?4, ?5, ?6, 0.5, 'canonical', "
      "'0000000000000000', 1, 1, 1, 1)",
      kind.text(), source_table_of(kind), title, body, period ? std::optional(period->start_ms) : std::nullopt,
      period ? std::optional(period->end_ms) : std::nullopt);
  return db.last_insert_rowid();
}

}  // namespace ombrix_memory::search::documents::testing
