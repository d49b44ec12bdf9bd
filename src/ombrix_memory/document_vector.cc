#include "ombrix_memory/document_vector.h"

#include <algorithm>

#include "ombrix_base/try.h"
#include "ombrix_memory/internal/nearest.h"

namespace ombrix_memory::document_vector {
namespace {

// The document-vector schema as its migration creates it, each statement
// guarded, so a memory that lost the tables gets them back before a search.
constexpr std::string_view kEnsureSchema = R"sql(
CREATE TABLE IF NOT EXISTS search_document_embeddings (
  document_id INTEGER PRIMARY KEY REFERENCES search_documents (id) ON DELETE CASCADE,
  content_digest TEXT NOT NULL,
  embedded_at_ms INTEGER NOT NULL
) STRICT;
CREATE VIRTUAL TABLE IF NOT EXISTS search_document_vec
USING vec0(embedding float[384]);
CREATE TRIGGER IF NOT EXISTS search_document_vectors_ad AFTER DELETE ON search_documents
BEGIN
  DELETE FROM search_document_vec WHERE rowid = old.id;
END;
CREATE TRIGGER IF NOT EXISTS search_document_vectors_au AFTER UPDATE OF content_digest, is_dirty ON search_documents
WHEN new.content_digest IS NOT old.content_digest OR new.is_dirty <> 0
BEGIN
  DELETE FROM search_document_vec WHERE rowid = old.id;
  DELETE FROM search_document_embeddings WHERE document_id = old.id;
END;
)sql";

// ?3 and ?4 are the window's bounds (NULL when absent), ?5 the kind filter code.
constexpr std::string_view kNearestDocuments = R"sql(
SELECT rowid, distance FROM search_document_vec
WHERE embedding MATCH ?1 AND k = ?2 AND rowid IN (
  SELECT d.id FROM search_documents d
  JOIN search_document_embeddings e ON e.document_id = d.id
  WHERE d.is_dirty = 0
    AND e.content_digest = d.content_digest
    AND (?3 IS NULL OR d.period_end_ms IS NULL OR d.period_end_ms > ?3)
    AND (?4 IS NULL OR d.period_start_ms IS NULL OR d.period_start_ms < ?4)
    AND CASE ?5
          WHEN 0 THEN 1
          WHEN 1 THEN d.document_kind IN ('session_summary', 'meeting_recap', 'meeting_note')
          WHEN 2 THEN d.document_kind IN ('commitment', 'open_loop')
          WHEN 3 THEN d.document_kind = 'brief'
          WHEN 4 THEN d.document_kind = 'period_summary'
          WHEN 5 THEN d.document_kind = 'person'
          WHEN 6 THEN d.document_kind = 'project'
          WHEN 7 THEN d.document_kind = 'thread_summary'
          ELSE 0
        END
    AND NOT EXISTS (SELECT 1 FROM search_document_invalidations i
                    WHERE i.source_table = d.source_table AND i.source_id = d.source_id))
ORDER BY distance
)sql";

}  // namespace

std::expected<std::vector<vector::VectorHit>, sqlite::SqliteError> knn_filtered_scored(
    sqlite::Connection& connection, std::span<const float> query, std::optional<int64_t> start_ms,
    std::optional<int64_t> end_ms, uint8_t kind_filter, size_t k) {
  if (k == 0) return std::vector<vector::VectorHit>{};
  OMBRIX_TRY(connection.execute_batch(kEnsureSchema));
  return internal::nearest(connection, kNearestDocuments, query, std::min(k, kMaxNeighbours), start_ms, end_ms,
                           static_cast<int64_t>(kind_filter));
}

}  // namespace ombrix_memory::document_vector
