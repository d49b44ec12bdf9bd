#include "ombrix_memory/search_documents/delete_canonical_event.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"

namespace ombrix_memory::search_documents {

namespace {

struct CitingDocument {
  std::string source_table;
  std::string source_id;
  int64_t source_updated_at_ms;
};

std::expected<std::vector<CitingDocument>, sqlite::SqliteError> documents_citing(sqlite::Connection& connection,
                                                                               int64_t event_id) {
  return connection.query_rows(
      "SELECT d.source_table, d.source_id, d.source_updated_at_ms FROM search_document_provenance p "
      "JOIN search_documents d ON d.id = p.document_id WHERE p.evidence_kind = 'event' AND p.event_id = ?1 "
      "ORDER BY d.id",
      [](const sqlite::Statement& row) -> std::expected<CitingDocument, sqlite::SqliteError> {
        auto table = OMBRIX_TRY(row.column_text(0));
        auto id = OMBRIX_TRY(row.column_text(1));
        auto updated = OMBRIX_TRY(row.column_int64(2));
        return CitingDocument{std::move(table), std::move(id), updated};
      },
      event_id);
}

// Best effort: the triggers of the later deletions journal every owner anyway,
// so a document whose journal row cannot be written is not worth failing for.
// Answers the last error, for the caller to tell whether it ended the transaction.
std::optional<sqlite::SqliteError> withhold_citing_documents(sqlite::Connection& connection, int64_t event_id,
                                                             int64_t event_ts) {
  auto documents = documents_citing(connection, event_id);
  if (!documents) return documents.error();
  std::optional<sqlite::SqliteError> failed;
  for (const auto& document : *documents) {
    auto written = connection.execute(
        "INSERT OR REPLACE INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
        "required_owner_updated_after_ms, invalidated_at_ms) VALUES (?1, ?2, 'evidence_deleted', ?3, ?4)",
        document.source_table, document.source_id, document.source_updated_at_ms, event_ts);
    if (!written) failed = written.error();
  }
  return failed;
}

}  // namespace

std::expected<bool, sqlite::SqliteError> delete_canonical_event_in(sqlite::Connection& connection, int64_t event_id) {
  auto ts = OMBRIX_TRY(connection.query_optional_row(
      "SELECT ts FROM event_log WHERE id = ?1", [](const sqlite::Statement& row) { return row.column_int64(0); },
      event_id));
  if (!ts) return false;
  // An unfinished dream cycle pins the events it holds; tombstoning its copy releases the pin.
  OMBRIX_TRY(
      connection.execute("UPDATE dream_cycle_inputs SET content = NULL, disposition = 'deleted_explicit' "
                         "WHERE event_id = ?1 AND disposition = 'active'",
                         event_id));
  // Some errors (a full disk, say) make SQLite roll back the whole transaction;
  // going on would then commit the remaining steps one by one.
  const bool in_transaction = !connection.is_autocommit();
  const auto ended_transaction = [&](const std::optional<sqlite::SqliteError>& error) {
    return error && in_transaction && connection.is_autocommit();
  };
  if (auto error = withhold_citing_documents(connection, event_id, *ts); ended_transaction(error)) {
    return std::unexpected(*error);
  }
  if (auto unlinked = connection.execute("DELETE FROM search_document_provenance WHERE event_id = ?1", event_id);
      !unlinked && ended_transaction(unlinked.error())) {
    return std::unexpected(unlinked.error());
  }
  // State provenance and frames reference the event without a delete action,
  // and the vector table knows no foreign keys, so these go before the event.
  // A frame's link to its screen-text copy has no foreign key either; left in
  // place, it would name whatever event later reuses the id.
  for (const char* sql : {"DELETE FROM state_provenance WHERE event_id = ?1",
                          "DELETE FROM screen_frames WHERE event_id = ?1",
                          "UPDATE screen_frames SET screen_text_event_id = NULL WHERE screen_text_event_id = ?1",
                          "DELETE FROM event_vec WHERE rowid = ?1", "DELETE FROM cold_embeddings WHERE event_id = ?1"}) {
    OMBRIX_TRY(connection.execute(sql, event_id));
  }
  auto deleted = OMBRIX_TRY(connection.execute("DELETE FROM event_log WHERE id = ?1", event_id));
  return deleted == 1;
}

}  // namespace ombrix_memory::search_documents
