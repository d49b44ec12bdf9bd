#include "ombrix_memory/search_documents/rebuild.h"

#include <optional>
#include <string>
#include <variant>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/store.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::search_documents {
namespace {

using sqlite::SqliteError;

struct JournalRow {
  std::string kind;
  std::optional<int64_t> required;  // the change time a build must reach
};

std::expected<std::optional<JournalRow>, SqliteError> journal_row(sqlite::Connection& connection,
                                                                  const SourceRef& source) {
  return connection.query_optional_row_cached(
      "SELECT invalidation_kind, required_owner_updated_after_ms FROM search_document_invalidations "
      "WHERE source_table = ?1 AND source_id = ?2",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        JournalRow journal{columns.text(0), columns.optional_integer(1)};
        return columns.checked(std::move(journal));
      },
      source.source_table(), source.source_id());
}

bool evidence_kind(const JournalRow& journal) {
  return journal.kind == "evidence_changed" || journal.kind == "evidence_deleted";
}

// Whether a build of the source as of `updated_at` may replace what the journal withholds.
bool may_write(const std::optional<JournalRow>& journal, int64_t updated_at) {
  if (!journal || !journal->required) return true;
  if (journal->kind == "source_delete") return true;
  if (journal->kind == "source_changed") return updated_at >= *journal->required;
  // An evidence change leaves the owner's change time as it was; only a later owner write reflects it.
  if (evidence_kind(*journal)) return updated_at > *journal->required;
  return false;
}

std::expected<RebuildOutcome, SearchDocumentError> write_built(sqlite::Connection& connection, const SourceRef& source,
                                                               const BuiltDocument& document,
                                                               const std::optional<JournalRow>& journal, int64_t now) {
  if (!may_write(journal, document.source_updated_at_ms)) return RebuildOutcome::Deferred;
  const bool unchanged = OMBRIX_TRY(logical_document_id(connection, document)).has_value();
  if (!unchanged) OMBRIX_TRY(upsert_document_in(connection, document, now));
  OMBRIX_TRY(clear_invalidation(connection, source));
  return unchanged ? RebuildOutcome::Unchanged : RebuildOutcome::Projected;
}

// A brief whose evidence moved yields no document until it is built again;
// until then its old document stays withheld rather than deleted.
std::expected<bool, SqliteError> brief_rebuilt_since(sqlite::Connection& connection, const SourceRef& source,
                                                     int64_t required) {
  const std::optional<int64_t> later = OMBRIX_TRY(connection.query_optional_row(
      "SELECT built_at > ?2 FROM briefs WHERE date = ?1",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, source.date(), required));
  return later.value_or(0) != 0;
}

std::expected<RebuildOutcome, SearchDocumentError> remove_missing(sqlite::Connection& connection,
                                                                  const SourceRef& source,
                                                                  const std::optional<JournalRow>& journal) {
  if (source.variant() == SourceRef::Brief && journal && evidence_kind(*journal) && journal->required &&
      !OMBRIX_TRY(brief_rebuilt_since(connection, source, *journal->required))) {
    return RebuildOutcome::Deferred;
  }
  const int64_t deleted = OMBRIX_TRY(delete_source(connection, source));
  OMBRIX_TRY(clear_invalidation(connection, source));
  return deleted > 0 ? RebuildOutcome::Deleted : RebuildOutcome::Absent;
}

// The stored document stays, hidden, with the reason; the journal row stays for a retry.
std::expected<RebuildOutcome, SearchDocumentError> record_failure(sqlite::Connection& connection,
                                                                  const SourceRef& source,
                                                                  std::string_view failure_class, int64_t now) {
  OMBRIX_TRY(
      connection.execute_cached("UPDATE search_documents SET is_dirty = 1, dirty_at_ms = ?3, last_failure_class = ?4 "
                                "WHERE source_table = ?1 AND source_id = ?2",
                                source.source_table(), source.source_id(), now, failure_class));
  return RebuildOutcome::failed(failure_class);
}

std::expected<RebuildOutcome, SearchDocumentError> settle(sqlite::Connection& connection, const SourceRef& source,
                                                          const std::optional<JournalRow>& journal,
                                                          const BuildOutcome& build, int64_t now) {
  const BuildOutcome::Value& value = build.value();
  if (const auto* built = std::get_if<BuildOutcome::Built>(&value)) {
    return write_built(connection, source, built->document, journal, now);
  }
  if (std::holds_alternative<BuildOutcome::Missing>(value)) return remove_missing(connection, source, journal);
  return record_failure(connection, source, std::get<BuildOutcome::Failed>(value).failure_class, now);
}

// A "source_changed" journal row requiring the change time the stored
// document was built from; the conflict clause that follows decides what
// becomes of a row already pending.
constexpr std::string_view kJournalStale =
    "INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
    "required_owner_updated_after_ms, invalidated_at_ms) VALUES (?1, ?2, 'source_changed', ?3, ?4) "
    "ON CONFLICT (source_table, source_id) ";

// Journals the source as stale at `now` with `insert` (kJournalStale and its conflict clause).
std::expected<int64_t, SqliteError> journal_stale(sqlite::Connection& connection, const SourceRef& source, int64_t now,
                                                  std::string_view insert) {
  const std::optional<int64_t> built_from = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT source_updated_at_ms FROM search_documents WHERE source_table = ?1 AND source_id = ?2",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, source.source_table(), source.source_id()));
  return connection.execute_cached(insert, source.source_table(), source.source_id(), built_from, now);
}

}  // namespace

std::expected<RebuildOutcome, SearchDocumentError> rebuild_source_in(sqlite::Connection& connection,
                                                                     const SourceRef& source, int64_t now) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  const std::optional<JournalRow> journal = OMBRIX_TRY(journal_row(connection, source));
  const BuildOutcome build = OMBRIX_TRY(build_source(connection, source));
  const RebuildOutcome outcome = OMBRIX_TRY(settle(connection, source, journal, build, now));
  OMBRIX_TRY(std::move(scope).commit());
  return outcome;
}

RebuildOutcome project_source_after_write(sqlite::Connection& connection, const SourceRef& source, int64_t now) {
  const std::expected<RebuildOutcome, SearchDocumentError> outcome = rebuild_source_in(connection, source, now);
  return outcome ? *outcome : RebuildOutcome::failed(kProjectionWrite);
}

std::expected<int64_t, SearchDocumentError> delete_source(sqlite::Connection& connection, const SourceRef& source) {
  return OMBRIX_TRY(connection.execute_cached("DELETE FROM search_documents WHERE source_table = ?1 AND source_id = ?2",
                                              source.source_table(), source.source_id()));
}

std::expected<void, SearchDocumentError> clear_invalidation(sqlite::Connection& connection, const SourceRef& source) {
  OMBRIX_TRY(
      connection.execute_cached("DELETE FROM search_document_invalidations WHERE source_table = ?1 AND source_id = ?2",
                                source.source_table(), source.source_id()));
  return {};
}

std::expected<int64_t, SearchDocumentError> mark_dirty_for_source(sqlite::Connection& connection,
                                                                  const SourceRef& source, int64_t now) {
  static const std::string kOverride = std::string(kJournalStale) +
                                       "DO UPDATE SET invalidation_kind = 'source_changed', "
                                       "required_owner_updated_after_ms = excluded.required_owner_updated_after_ms, "
                                       "invalidated_at_ms = excluded.invalidated_at_ms";
  return OMBRIX_TRY(journal_stale(connection, source, now, kOverride));
}

std::expected<int64_t, SqliteError> mark_dirty_unless_pending(sqlite::Connection& connection, const SourceRef& source,
                                                              int64_t now) {
  static const std::string kKeep = std::string(kJournalStale) + "DO NOTHING";
  return journal_stale(connection, source, now, kKeep);
}

}  // namespace ombrix_memory::search_documents
