#include "ombrix_memory/search_documents/canonical_event_deletion.h"

#include <string_view>

namespace ombrix_memory::search_documents {

namespace {

using sqlite::SqliteError;

// Runs a step whose failure the cascade can do without: the triggers and
// foreign keys of the event row's deletion cover what it would have done. The
// failure still counts when it ended the caller's transaction, since the steps
// after it would then commit one by one.
template <class... Args>
std::expected<void, SqliteError> run_optional_step(sqlite::Connection& db, std::string_view sql,
                                                   const Args&... args) {
  auto done = db.execute(sql, args...);
  if (!done && db.is_autocommit()) return std::unexpected(done.error());
  return {};
}

template <class... Args>
std::expected<void, SqliteError> run_step(sqlite::Connection& db, std::string_view sql, const Args&... args) {
  auto done = db.execute(sql, args...);
  if (!done) return std::unexpected(done.error());
  return {};
}

}  // namespace

std::expected<bool, SqliteError> delete_canonical_event_in(sqlite::Connection& db, int64_t event_id) {
  auto ts = db.query_row(
      "SELECT ts FROM event_log WHERE id = ?1", [](const sqlite::Statement& row) { return row.column_int64(0); },
      event_id);
  if (!ts) {
    if (ts.error().kind() == sqlite::SqliteErrorKind::QueryReturnedNoRows) return false;
    return std::unexpected(ts.error());
  }
  const int64_t event_ts = *ts;

  // Before the row goes: the pin trigger refuses to delete an event that an
  // active input of an unfinished cycle still holds.
  if (auto done = run_step(db,
                           "UPDATE dream_cycle_inputs SET content = NULL, disposition = 'deleted_explicit' "
                           "WHERE event_id = ?1 AND disposition = 'active'",
                           event_id);
      !done) {
    return std::unexpected(done.error());
  }
  // Withholds every document that cites the event until a rebuild leaves it
  // out; replacing the row moves the source to the end of the journal. Period
  // summaries keep no journal: their own dirty flag covers them.
  if (auto done = run_optional_step(
          db,
          "INSERT OR REPLACE INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
          "required_owner_updated_after_ms, invalidated_at_ms) "
          "SELECT d.source_table, d.source_id, 'evidence_deleted', d.source_updated_at_ms, ?2 "
          "FROM search_document_provenance p JOIN search_documents d ON d.id = p.document_id "
          "WHERE p.event_id = ?1 AND d.source_table <> 'period_summaries'",
          event_id, event_ts);
      !done) {
    return std::unexpected(done.error());
  }
  if (auto done = run_optional_step(db, "DELETE FROM search_document_provenance WHERE event_id = ?1", event_id);
      !done) {
    return std::unexpected(done.error());
  }
  // These reference the event without a delete action, so they go first.
  for (std::string_view sql : {"DELETE FROM state_provenance WHERE event_id = ?1",
                               "DELETE FROM screen_frames WHERE event_id = ?1",
                               "DELETE FROM event_vec WHERE rowid = ?1",
                               "DELETE FROM cold_embeddings WHERE event_id = ?1"}) {
    if (auto done = run_step(db, sql, event_id); !done) return std::unexpected(done.error());
  }
  auto deleted = db.execute("DELETE FROM event_log WHERE id = ?1", event_id);
  if (!deleted) return std::unexpected(deleted.error());
  return *deleted == 1;
}

}  // namespace ombrix_memory::search_documents
