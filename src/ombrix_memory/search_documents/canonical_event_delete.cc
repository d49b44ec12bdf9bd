#include "ombrix_memory/search_documents/canonical_event_delete.h"

namespace ombrix_memory::search_documents {

std::expected<bool, sqlite::SqliteError> delete_canonical_event_in(sqlite::Connection& connection, int64_t event_id) {
  auto ts = connection.query_row(
      "SELECT ts FROM event_log WHERE id = ?1", [](const sqlite::Statement& row) { return row.column_int64(0); },
      event_id);
  if (!ts) {
    if (ts.error().kind() == sqlite::SqliteErrorKind::QueryReturnedNoRows) return false;
    return std::unexpected(ts.error());
  }

  // Before the row goes: the dream-cycle guard refuses to delete an event that an active input still pins.
  auto tombstoned = connection.execute(
      "UPDATE dream_cycle_inputs SET content = NULL, disposition = 'deleted_explicit' "
      "WHERE event_id = ?1 AND disposition = 'active'",
      event_id);
  if (!tombstoned) return std::unexpected(tombstoned.error());

  // Best effort: the delete triggers below journal the owners that matter, and the
  // foreign-key cascade removes the provenance rows. Period summaries keep no journal.
  (void)connection.execute(
      "INSERT OR REPLACE INTO search_document_invalidations "
      "(source_table, source_id, invalidation_kind, required_owner_updated_after_ms, invalidated_at_ms) "
      "SELECT d.source_table, d.source_id, 'evidence_deleted', d.source_updated_at_ms, ?2 "
      "FROM search_document_provenance AS p JOIN search_documents AS d ON d.id = p.document_id "
      "WHERE p.event_id = ?1 AND d.source_table <> 'period_summaries'",
      event_id, *ts);
  (void)connection.execute("DELETE FROM search_document_provenance WHERE event_id = ?1", event_id);

  // These reference the event without a delete action, so they must go first.
  for (const char* sql : {"DELETE FROM state_provenance WHERE event_id = ?1",
                          "DELETE FROM screen_frames WHERE event_id = ?1",
                          "DELETE FROM event_vec WHERE rowid = ?1",
                          "DELETE FROM cold_embeddings WHERE event_id = ?1"}) {
    if (auto deleted = connection.execute(sql, event_id); !deleted) return std::unexpected(deleted.error());
  }
  auto deleted = connection.execute("DELETE FROM event_log WHERE id = ?1", event_id);
  if (!deleted) return std::unexpected(deleted.error());
  return *deleted == 1;
}

}  // namespace ombrix_memory::search_documents
