#include "ombrix_memory/state/entity_reads.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "ombrix_base/try.h"
#include "ombrix_memory/entity_pages.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state/evidence.h"
#include "ombrix_memory/state/shown_confidence.h"

namespace ombrix_memory::state {
namespace {

using sqlite::RowColumns;
using sqlite::SqliteError;
using sqlite::Statement;

// The statements of one entity table, built once: its visibility condition is
// assembled at run time from fixed pieces.
struct EntityQueries {
  std::string one;  // ?1 the id
  // ?1 limit, ?2 offset, ?3 admitted ids. The limit is an expression because SQLite re-prepares a
  // statement at every bind of a bare LIMIT parameter.
  std::string page;
};

EntityQueries entity_queries(StateTable table) {
  const bool project = table == StateTable::Projects;
  const std::string visible = entity_pages::visible_sql(project, "x");
  // The empty column stands where the evidence event goes; it is filled from the provenance reads.
  const std::string columns = fmt::format(
      "SELECT x.id, {0}, {1}, NULL, x.last_evidence_at, "
      "(SELECT count(*) FROM state_provenance sp WHERE sp.state_table = '{2}' AND sp.state_id = x.id) "
      "FROM {2} x",
      project ? "x.name, x.status" : "x.display_name", visible_floor_sql(project, "x"), table.name());
  return {
      fmt::format("{} WHERE x.id = ?1", columns),
      fmt::format("{} WHERE (?3 IS NULL OR x.id IN (SELECT value FROM json_each(?3))) AND {} ORDER BY {} "
                  "LIMIT CAST(?1 AS INTEGER) OFFSET ?2",
                  columns, visible, entity_pages::rank_sql(project, "x")),
  };
}

const EntityQueries& queries_of(StateTable table) {
  static const EntityQueries kPeople = entity_queries(StateTable::People);
  static const EntityQueries kProjects = entity_queries(StateTable::Projects);
  return table == StateTable::Projects ? kProjects : kPeople;
}

std::expected<PersonRow, SqliteError> read_person(const Statement& row) {
  RowColumns columns(row);
  return columns.checked(PersonRow{
      .id = columns.integer(0),
      .display_name = columns.text(1),
      .confidence = columns.real(2),
      .last_evidence_at = columns.integer(4),
      .evidence_count = columns.integer(5),
  });
}

std::expected<ProjectRow, SqliteError> read_project(const Statement& row) {
  RowColumns columns(row);
  return columns.checked(ProjectRow{
      .id = columns.integer(0),
      .name = columns.text(1),
      .status = columns.text(2),
      .confidence = columns.real(3),
      .last_evidence_at = columns.integer(5),
      .evidence_count = columns.integer(6),
  });
}

// Whether the row is admitted as supported; when so, its first supported event goes into the record.
template <class Row>
std::expected<bool, SqliteError> attach_evidence(sqlite::Connection& connection, StateTable table, Row& row) {
  const auto support = OMBRIX_TRY(supported_provenance(connection, table, row.id, 1));
  if (!support) return false;
  if (!support->empty()) row.evidence_event_id = support->front().event_id;
  return true;
}

template <class Row, class Read>
std::expected<std::optional<Row>, SqliteError> get_entity(sqlite::Connection& connection, StateTable table, int64_t id,
                                                          Read read) {
  std::optional<Row> row = OMBRIX_TRY(connection.query_optional_row_cached(queries_of(table).one, read, id));
  if (!row || !OMBRIX_TRY(attach_evidence(connection, table, *row))) return std::nullopt;
  return row;
}

template <class Row, class Read>
std::expected<std::vector<Row>, SqliteError> entity_page(sqlite::Connection& connection, StateTable table,
                                                         int64_t limit, int64_t offset,
                                                         const std::optional<AdmittedIds>& admitted, Read read) {
  auto page = OMBRIX_TRY(connection.prepare_cached(queries_of(table).page));
  // SQLite reads a negative limit as no limit at all.
  OMBRIX_TRY(page.bind_all(std::max<int64_t>(limit, 0), offset, admitted_json(admitted)));
  std::vector<Row> kept;
  while (OMBRIX_TRY(page.step())) {
    Row row = OMBRIX_TRY(read(page));
    if (OMBRIX_TRY(attach_evidence(connection, table, row))) kept.push_back(std::move(row));
  }
  return kept;
}

}  // namespace

std::expected<std::optional<PersonRow>, SqliteError> get_person(sqlite::Connection& connection, int64_t id) {
  return get_entity<PersonRow>(connection, StateTable::People, id, read_person);
}

std::expected<std::optional<ProjectRow>, SqliteError> get_project(sqlite::Connection& connection, int64_t id) {
  return get_entity<ProjectRow>(connection, StateTable::Projects, id, read_project);
}

std::expected<std::vector<PersonRow>, SqliteError> people_page_admitted(sqlite::Connection& connection, int64_t limit,
                                                                        int64_t offset,
                                                                        const std::optional<AdmittedIds>& admitted) {
  return entity_page<PersonRow>(connection, StateTable::People, limit, offset, admitted, read_person);
}

std::expected<std::vector<ProjectRow>, SqliteError> projects_page_admitted(sqlite::Connection& connection,
                                                                           int64_t limit, int64_t offset,
                                                                           const std::optional<AdmittedIds>& admitted) {
  return entity_page<ProjectRow>(connection, StateTable::Projects, limit, offset, admitted, read_project);
}

}  // namespace ombrix_memory::state
