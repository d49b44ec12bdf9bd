#include "ombrix_memory/search_documents/state_documents.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/entity_pages.h"
#include "ombrix_memory/search_documents/compose.h"
#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::search_documents {
namespace {

using state::StateTable;

// The row as read: an optional title column, the body columns in order (NULL
// ones already left out), the confidence and the change time.
struct StateRow {
  std::optional<std::string> title;
  std::vector<std::string> body;
  double confidence = 0.0;
  int64_t updated_at = 0;
};

// People and projects are shown with at least 0.85 where their page is
// visible; the index carries the confidence a reader would show.
std::string entity_statement(bool project) {
  const std::string_view table = project ? "projects" : "people";
  const std::string columns =
      project ? "projects.name, projects.status, projects.summary"
              : "people.display_name, people.relationship_summary, people.pending_from_me, people.pending_from_them";
  return "SELECT " + columns + ", CASE WHEN " + entity_pages::visible_sql(project, table) + " THEN max(" +
         std::string(table) + ".confidence, 0.85) ELSE " + std::string(table) + ".confidence END, " +
         std::string(table) + ".updated_at FROM " + std::string(table) + " WHERE " + std::string(table) + ".id = ?1";
}

const std::string& read_statement(StateTable table) {
  static const std::array<std::string, 4> kStatements = {
      entity_statement(false),
      entity_statement(true),
      "SELECT description, status, confidence, updated_at FROM commitments WHERE id = ?1",
      "SELECT description, kind, status, confidence, updated_at FROM open_loops WHERE id = ?1",
  };
  return kStatements[table];
}

// Everything a row's statement answers before its confidence is text; the
// people and project names lead as the title.
std::expected<StateRow, sqlite::SqliteError> state_row(const sqlite::Statement& row, bool titled) {
  sqlite::RowColumns columns(row);
  const int texts = row.column_count() - 2;
  StateRow read;
  for (int column = 0; column < texts; ++column) {
    std::optional<std::string> text = columns.optional_text(column);
    if (column == 0 && titled) {
      read.title = std::move(text);
    } else if (text) {
      read.body.push_back(std::move(*text));
    }
  }
  read.confidence = columns.real(texts);
  read.updated_at = columns.integer(texts + 1);
  return columns.checked(std::move(read));
}

std::expected<BuildOutcome, SearchDocumentError> build_state(sqlite::Connection& connection, StateTable table,
                                                             int64_t id) {
  const bool titled = table == StateTable::People || table == StateTable::Projects;
  std::optional<StateRow> row = OMBRIX_TRY(connection.query_optional_row_cached(
      read_statement(table), [&](const sqlite::Statement& r) { return state_row(r, titled); }, id));
  if (!row) return BuildOutcome::Missing{};
  std::optional<std::vector<EvidenceRef>> evidence = OMBRIX_TRY(state_evidence(connection, table, id));
  if (!evidence) return BuildOutcome::Missing{};

  std::string title;
  if (table == StateTable::Commitments) {
    title = "Commitment";
  } else if (table == StateTable::OpenLoops) {
    title = "Open loop";
  } else if (row->title) {
    title = sanitized(*row->title);
  }
  for (std::string& part : row->body) part = sanitized(part);
  return finish(SourceRef::state(table, id), BuiltContent{
                                                 .title = std::move(title),
                                                 .body = join_nonempty(row->body),
                                                 .evidence = std::move(*evidence),
                                                 .confidence = row->confidence,
                                                 .source_updated_at_ms = row->updated_at,
                                             });
}

}  // namespace

std::expected<BuildOutcome, SearchDocumentError> build_person(sqlite::Connection& connection, int64_t id) {
  return build_state(connection, StateTable::People, id);
}

std::expected<BuildOutcome, SearchDocumentError> build_project(sqlite::Connection& connection, int64_t id) {
  return build_state(connection, StateTable::Projects, id);
}

std::expected<BuildOutcome, SearchDocumentError> build_commitment(sqlite::Connection& connection, int64_t id) {
  return build_state(connection, StateTable::Commitments, id);
}

std::expected<BuildOutcome, SearchDocumentError> build_open_loop(sqlite::Connection& connection, int64_t id) {
  return build_state(connection, StateTable::OpenLoops, id);
}

}  // namespace ombrix_memory::search_documents
