#include "ombrix_memory/search_documents/hydrate.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/search_documents/build.h"
#include "ombrix_memory/search_documents/rebuild.h"
#include "ombrix_memory/search_documents/store.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::search_documents {
namespace {

using sqlite::SqliteError;
using sqlite::SqlLiteral;

// Where each kind of source keeps its change time, and what a source must
// also meet to be served, in SourceRef variant order. The brief is keyed by
// its date, so its entry only names where it keeps the time; change_time
// probes it by date.
struct Probe {
  SqlLiteral table;
  SqlLiteral column;
  std::optional<SqlLiteral> condition;
};
constexpr std::array<Probe, kSourceKinds> kProbes = {{
    {"people", "updated_at", std::nullopt},
    {"projects", "updated_at", std::nullopt},
    {"commitments", "updated_at", std::nullopt},
    {"open_loops", "updated_at", std::nullopt},
    {"threads", "updated_at",
     SqlLiteral("summary IS NOT NULL AND trim(summary) <> ''")},
    {"sessions", "updated_at",
     SqlLiteral("summary IS NOT NULL AND trim(summary) <> ''")},
    {"meeting_recaps", "created_at", std::nullopt},
    {"session_notes", "updated_at", std::nullopt},
    {"briefs", "built_at", std::nullopt},
    {"lessons", "updated_at", SqlLiteral("active = 1")},
    {"period_summaries", "updated_at_ms", SqlLiteral("is_dirty = 0")},
}};

// Dirty and journaled documents never come back, so they cost nothing further.
// The ids arrive as one JSON array, so any number of them binds as one value.
constexpr std::string_view kCandidates =
    "SELECT d.id, d.document_kind, d.source_table, d.source_id, d.title, "
    "d.body, d.period_start_ms, "
    "d.period_end_ms, d.confidence, d.generation_kind, d.generation_model, "
    "d.generated_at_ms, d.content_digest, "
    "d.source_updated_at_ms, d.is_dirty, d.dirty_at_ms, "
    "d.last_projected_at_ms, d.created_at_ms, d.updated_at_ms "
    "FROM search_documents AS d WHERE d.id IN (SELECT value FROM "
    "json_each(?1)) AND +d.is_dirty = 0 "
    "AND NOT EXISTS (SELECT 1 FROM search_document_invalidations AS i "
    "WHERE i.source_table = d.source_table AND i.source_id = d.source_id) "
    "ORDER BY d.id";

// A candidate row: the record as stored, and the texts still to be parsed
// into its kind, source and generation.
struct Candidate {
  SearchDocument document;
  std::string kind;
  std::string source_table;
  std::string source_id;
  std::string generation_kind;
  std::optional<std::string> generation_model;
  std::optional<int64_t> generated_at_ms;
};

std::expected<Candidate, SqliteError> candidate(const sqlite::Statement &row) {
  sqlite::RowColumns columns(row);
  Candidate read;
  SearchDocument &stored = read.document;
  stored.id = columns.integer(0);
  read.kind = columns.text(1);
  read.source_table = columns.text(2);
  read.source_id = columns.text(3);
  stored.title = columns.text(4);
  stored.body = columns.text(5);
  stored.period_start_ms = columns.optional_integer(6);
  stored.period_end_ms = columns.optional_integer(7);
  stored.confidence = columns.real(8);
  read.generation_kind = columns.text(9);
  read.generation_model = columns.optional_text(10);
  read.generated_at_ms = columns.optional_integer(11);
  stored.content_digest = columns.text(12);
  stored.source_updated_at_ms = columns.integer(13);
  stored.is_dirty = columns.integer(14) != 0;
  stored.dirty_at_ms = columns.optional_integer(15);
  stored.last_projected_at_ms = columns.integer(16);
  stored.created_at_ms = columns.integer(17);
  stored.updated_at_ms = columns.integer(18);
  return columns.checked(std::move(read));
}

std::string json_ids(std::span<const int64_t> ids) {
  std::string json = "[";
  for (const int64_t id : ids) {
    if (json.size() > 1)
      json += ',';
    json += std::to_string(id);
  }
  return json + "]";
}

std::expected<std::optional<int64_t>, SearchDocumentError>
change_time(sqlite::Connection &connection, const SourceRef &source) {
  if (source.variant() == SourceRef::Brief) {
    return OMBRIX_TRY(connection.query_optional_row_cached(
        "SELECT built_at FROM briefs WHERE date = ?1",
        [](const sqlite::Statement &row) { return row.column_int64(0); },
        source.date()));
  }
  const Probe &probe = kProbes[source.variant()];
  return freshness_i64(connection, probe.table, probe.column, source.id(),
                       probe.condition);
}

enum class Verdict { Current, Stale };

std::expected<Verdict, SearchDocumentError>
verify(sqlite::Connection &connection, const Candidate &row,
       const SourceRef &source, SearchDocumentKind kind) {
  if (kind != source.kind())
    return Verdict::Stale;
  const std::optional<int64_t> changed =
      OMBRIX_TRY(change_time(connection, source));
  if (changed != row.document.source_updated_at_ms)
    return Verdict::Stale;
  const BuildOutcome build = OMBRIX_TRY(build_source(connection, source));
  const BuiltDocument *document = build.document();
  if (!document)
    return Verdict::Stale;
  const std::optional<int64_t> identical =
      OMBRIX_TRY(logical_document_id(connection, *document));
  return identical == row.document.id ? Verdict::Current : Verdict::Stale;
}

std::expected<SearchDocument, SearchDocumentError>
served(sqlite::Connection &connection, Candidate row, SourceRef source,
       SearchDocumentKind kind) {
  SearchDocument document = std::move(row.document);
  document.kind = kind;
  document.source = std::move(source);
  document.generation = OMBRIX_TRY(GenerationMeta::from_columns(
      row.generation_kind, row.generation_model, row.generated_at_ms));
  document.evidence = OMBRIX_TRY(load_evidence(connection, document.id));
  return document;
}

struct StaleDocument {
  int64_t id = 0;
  SourceRef source;
};

bool world_model_source(const SourceRef &source) {
  switch (source.variant()) {
  case SourceRef::Person:
  case SourceRef::Project:
  case SourceRef::Commitment:
  case SourceRef::OpenLoop:
    return true;
  default:
    return false;
  }
}

// Withholds the document until a rebuild writes it clean again; a world-model
// source is also journaled, so the reconcile pass gets to it. The two writes
// are best effort: on a connection that cannot write they fail, and the
// document is left out all the same.
std::expected<void, SearchDocumentError> mark(sqlite::Connection &connection,
                                              const StaleDocument &stale) {
  if (world_model_source(stale.source)) {
    const int64_t now = OMBRIX_TRY(connection.query_row_cached(
        "SELECT CAST(strftime('%s','now') AS INTEGER) * 1000",
        [](const sqlite::Statement &row) { return row.column_int64(0); }));
    static_cast<void>(mark_dirty_for_source(connection, stale.source, now));
  }
  static_cast<void>(connection.execute_cached(
      "UPDATE search_documents SET is_dirty = 1, dirty_at_ms = "
      "CAST(strftime('%s','now') AS INTEGER) * 1000 "
      "WHERE id = ?1",
      stale.id));
  return {};
}

} // namespace

std::expected<std::vector<SearchDocument>, SearchDocumentError>
hydrate_documents_in(sqlite::Connection &connection,
                     std::span<const int64_t> ids, bool mark_stale) {
  if (ids.empty())
    return {};
  std::vector<int64_t> wanted(ids.begin(), ids.end());
  std::ranges::sort(wanted);
  wanted.erase(std::ranges::unique(wanted).begin(), wanted.end());

  std::vector<SearchDocument> documents;
  std::vector<StaleDocument> stale;
  {
    // One view for every read: a source that changes meanwhile cannot pass a
    // check against one state while its document is read from another.
    auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(
        connection, atomic_scope::Behavior::Deferred));
    std::vector<Candidate> candidates = OMBRIX_TRY(
        connection.query_rows_cached(kCandidates, candidate, json_ids(wanted)));
    for (Candidate &row : candidates) {
      SourceRef source =
          OMBRIX_TRY(SourceRef::parse(row.source_table, row.source_id));
      const SearchDocumentKind kind =
          OMBRIX_TRY(SearchDocumentKind::parse(row.kind));
      switch (OMBRIX_TRY(verify(connection, row, source, kind))) {
      case Verdict::Current:
        documents.push_back(OMBRIX_TRY(
            served(connection, std::move(row), std::move(source), kind)));
        break;
      case Verdict::Stale:
        stale.push_back({row.document.id, std::move(source)});
        break;
      }
    }
    OMBRIX_TRY(std::move(scope).commit());
  }
  if (mark_stale) {
    for (const StaleDocument &document : stale)
      OMBRIX_TRY(mark(connection, document));
  }
  return documents;
}

std::expected<std::optional<int64_t>, SearchDocumentError>
freshness_i64(sqlite::Connection &connection, SqlLiteral table,
              SqlLiteral column, int64_t id,
              std::optional<SqlLiteral> condition) {
  std::string sql = "SELECT " + std::string(column.text()) + " FROM " +
                    std::string(table.text()) + " WHERE id = ?1";
  if (condition)
    sql += " AND " + std::string(condition->text());
  return OMBRIX_TRY(connection.query_optional_row_cached(
      sql, [](const sqlite::Statement &row) { return row.column_int64(0); },
      id));
}

} // namespace ombrix_memory::search_documents
