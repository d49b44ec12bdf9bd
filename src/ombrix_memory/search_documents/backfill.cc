#include "ombrix_memory/search_documents/backfill.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/search_documents/schema.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::search_documents {
namespace {

using sqlite::SqliteError;

// The walked tables, in walk order, by the sources they hold.
constexpr size_t kWalkedTables = 10;
constexpr std::array<SourceRef::Variant, kWalkedTables> kWalk = {
    SourceRef::Person,  SourceRef::Project,      SourceRef::Commitment,  SourceRef::OpenLoop, SourceRef::Thread,
    SourceRef::Session, SourceRef::MeetingRecap, SourceRef::SessionNote, SourceRef::Brief,    SourceRef::Lesson,
};

std::string_view table_name(SourceRef::Variant variant) {
  return variant == SourceRef::Brief ? SourceRef::brief("").source_table() : SourceRef::of(variant, 0).source_table();
}

// Per walked table: the page read after the cursor and the completion test.
struct WalkStatements {
  std::string page;
  std::string finish;
};

const std::array<WalkStatements, kWalkedTables>& walk_statements() {
  static const std::array<WalkStatements, kWalkedTables> statements = [] {
    std::array<WalkStatements, kWalkedTables> all;
    for (size_t i = 0; i < kWalkedTables; ++i) {
      const std::string table(table_name(kWalk[i]));
      const std::string key = kWalk[i] == SourceRef::Brief ? "date" : "id";
      all[i].page =
          "SELECT rowid, " + key + " FROM " + table + " WHERE rowid > ?1 ORDER BY rowid LIMIT CAST(?2 AS INTEGER)";
      all[i].finish =
          "UPDATE search_document_backfill_state SET is_complete = 1, updated_at_ms = ?2 "
          "WHERE source_table = ?1 AND NOT EXISTS (SELECT 1 FROM " +
          table + " WHERE rowid > search_document_backfill_state.last_source_rowid)";
    }
    return all;
  }();
  return statements;
}

std::expected<size_t, SearchDocumentError> walked_table(std::string_view name) {
  for (size_t i = 0; i < kWalkedTables; ++i) {
    if (table_name(kWalk[i]) == name) return i;
  }
  return std::unexpected(SearchDocumentError::invalid("backfill_source_table"));
}

struct Cursor {
  std::string table;
  int64_t last_rowid = 0;
};

std::expected<std::optional<Cursor>, SqliteError> first_incomplete(sqlite::Connection& connection) {
  return connection.query_optional_row_cached(
      "SELECT source_table, last_source_rowid FROM search_document_backfill_state WHERE is_complete = 0 "
      "ORDER BY CASE source_table WHEN 'people' THEN 0 WHEN 'projects' THEN 1 WHEN 'commitments' THEN 2 "
      "WHEN 'open_loops' THEN 3 WHEN 'threads' THEN 4 WHEN 'sessions' THEN 5 WHEN 'meeting_recaps' THEN 6 "
      "WHEN 'session_notes' THEN 7 WHEN 'briefs' THEN 8 WHEN 'lessons' THEN 9 ELSE 10 END LIMIT 1",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        Cursor cursor{columns.text(0), columns.integer(1)};
        return columns.checked(std::move(cursor));
      });
}

struct SourceRow {
  int64_t rowid = 0;
  SourceRef source;
};

std::expected<std::vector<SourceRow>, SqliteError> page_after(sqlite::Connection& connection, size_t table,
                                                              int64_t cursor, uint64_t limit) {
  const SourceRef::Variant variant = kWalk[table];
  return connection.query_rows_cached(
      walk_statements()[table].page,
      [variant](const sqlite::Statement& row) -> std::expected<SourceRow, SqliteError> {
        const int64_t rowid = OMBRIX_TRY(row.column_int64(0));
        if (variant == SourceRef::Brief) return SourceRow{rowid, SourceRef::brief(OMBRIX_TRY(row.column_text(1)))};
        return SourceRow{rowid, SourceRef::of(variant, OMBRIX_TRY(row.column_int64(1)))};
      },
      cursor, static_cast<int64_t>(limit));
}

// Withholds the source's document until its rebuild settles; a pending row,
// whatever its kind, is left as it is, so its own gate still applies.
std::expected<void, SqliteError> journal(sqlite::Connection& connection, const SourceRef& source, int64_t now) {
  OMBRIX_TRY(connection.execute_cached(
      "INSERT INTO search_document_invalidations (source_table, source_id, invalidation_kind, "
      "required_owner_updated_after_ms, invalidated_at_ms) VALUES (?1, ?2, 'source_changed', NULL, ?3) "
      "ON CONFLICT (source_table, source_id) DO NOTHING",
      source.source_table(), source.source_id(), now));
  return {};
}

std::expected<void, SqliteError> advance(sqlite::Connection& connection, std::string_view table, int64_t rowid,
                                         int64_t now) {
  OMBRIX_TRY(
      connection.execute_cached("UPDATE search_document_backfill_state SET last_source_rowid = ?2, updated_at_ms = ?3 "
                                "WHERE source_table = ?1 AND last_source_rowid < ?2",
                                table, rowid, now));
  return {};
}

}  // namespace

std::expected<ProjectionCounts, SearchDocumentError> backfill_batch(sqlite::Connection& connection, uint64_t limit,
                                                                    int64_t now) {
  OMBRIX_TRY(ensure_projection_schema(connection));
  ProjectionCounts counts;
  uint64_t remaining = effective_limit(limit);
  while (remaining > 0) {
    const std::optional<Cursor> cursor = OMBRIX_TRY(first_incomplete(connection));
    if (!cursor) break;
    const size_t table = OMBRIX_TRY(walked_table(cursor->table));
    const uint64_t asked = remaining;
    const std::vector<SourceRow> rows = OMBRIX_TRY(page_after(connection, table, cursor->last_rowid, asked));
    for (const SourceRow& row : rows) {
      OMBRIX_TRY(journal(connection, row.source, now));
      const auto outcome = rebuild_source_in(connection, row.source, now);
      counts.add(outcome ? outcome->kind() : RebuildOutcome::Failed);
      OMBRIX_TRY(advance(connection, cursor->table, row.rowid, now));
      --remaining;
    }
    if (rows.size() < asked) OMBRIX_TRY(finish_backfill_table_if_exhausted(connection, cursor->table, now));
  }
  return counts;
}

std::expected<void, SearchDocumentError> finish_backfill_table_if_exhausted(sqlite::Connection& connection,
                                                                            std::string_view source_table,
                                                                            int64_t now) {
  const size_t table = OMBRIX_TRY(walked_table(source_table));
  OMBRIX_TRY(connection.execute_cached(walk_statements()[table].finish, source_table, now));
  return {};
}

}  // namespace ombrix_memory::search_documents
