#include "ombrix_memory/search_documents/reconcile.h"

#include <string>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/search_documents/schema.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::search_documents {
namespace {

using sqlite::SqliteError;

struct JournalEntry {
  int64_t id = 0;
  std::string source_table;
  std::string source_id;
};

// Behind every other journal row, so the next pages meet the rest first.
std::expected<void, SqliteError> requeue(sqlite::Connection& connection, const SourceRef& source) {
  OMBRIX_TRY(connection.execute_cached(
      "UPDATE search_document_invalidations SET id = (SELECT max(id) + 1 FROM search_document_invalidations) "
      "WHERE source_table = ?1 AND source_id = ?2",
      source.source_table(), source.source_id()));
  return {};
}

}  // namespace

std::expected<DirtySources, SearchDocumentError> list_dirty_where(sqlite::Connection& connection,
                                                                  std::optional<int64_t> after_id, uint64_t limit,
                                                                  sqlite::SqlLiteral condition) {
  const std::string sql = "SELECT id, source_table, source_id FROM search_document_invalidations WHERE id > ?1 " +
                          std::string(condition.text()) + " ORDER BY id LIMIT CAST(?2 AS INTEGER)";
  const std::vector<JournalEntry> entries = OMBRIX_TRY(connection.query_rows_cached(
      sql,
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        JournalEntry entry{columns.integer(0), columns.text(1), columns.text(2)};
        return columns.checked(std::move(entry));
      },
      after_id.value_or(0), static_cast<int64_t>(effective_limit(limit))));
  DirtySources listed;
  for (const JournalEntry& entry : entries) {
    listed.sources.push_back(OMBRIX_TRY(SourceRef::parse(entry.source_table, entry.source_id)));
    listed.last_id = entry.id;
  }
  return listed;
}

std::expected<ReconcilePage, SearchDocumentError> reconcile_invalidated_in_budget(
    sqlite::Connection& connection, uint64_t limit, int64_t now, const ombrix_base::MonotonicClock& clock,
    std::optional<std::chrono::milliseconds> budget) {
  const auto started = clock.now();
  const auto out_of_time = [&] { return budget && clock.now() - started >= *budget; };
  OMBRIX_TRY(ensure_projection_schema(connection));
  const DirtySources listed = OMBRIX_TRY(list_dirty_where(connection, std::nullopt, limit, ""));

  ReconcilePage page;
  size_t attempted = 0;
  for (const SourceRef& source : listed.sources) {
    if (attempted > 0 && out_of_time()) break;
    ++attempted;
    const auto outcome = rebuild_source_in(connection, source, now);
    if (!outcome) {
      // The error is what the caller hears of; the move only keeps the queue going.
      static_cast<void>(requeue(connection, source));
      return std::unexpected(outcome.error());
    }
    page.counts.add(outcome->kind());
    if (outcome->kind() == RebuildOutcome::Deferred || outcome->kind() == RebuildOutcome::Failed) {
      OMBRIX_TRY(requeue(connection, source));
    }
  }
  page.more = listed.sources.size() == effective_limit(limit) || attempted < listed.sources.size();
  return page;
}

}  // namespace ombrix_memory::search_documents
