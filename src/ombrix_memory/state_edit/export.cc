#include "ombrix_memory/state_edit/export.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state/shown_confidence.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state_edit {
namespace {

using sqlite::RowColumns;
using sqlite::SqliteError;
using sqlite::Statement;
using state::StateTable;

// The pieces of one table's statements, the row under the alias x. Every
// statement selects the ten row columns first: the id and title, the detail,
// then the other seven; entity pages add the four person columns after them.
struct TableSql {
  std::string with;        // a WITH clause, or empty
  std::string id_title;    // the first two columns
  std::string detail;      // the stored detail
  std::string rest;        // the last seven columns
  std::string from_where;  // FROM and a WHERE condition
  std::string order;
};

constexpr std::string_view kPersonColumns = ", x.aliases, x.emails, x.handles, x.interaction_channel";

// A generated page's summary when the page is JSON holding one as text, but not
// for a row the user reworded. json_type fails on broken JSON, so the nested
// CASE keeps it from ever seeing such a page.
constexpr std::string_view kPageSummary =
    "CASE WHEN x.wording_edited = 0 AND json_valid(x.page) THEN "
    "CASE WHEN json_type(x.page, '$.summary') = 'text' THEN json_extract(x.page, '$.summary') END END";

// Status to evidence count of a person or project.
std::string entity_rest(StateTable table) {
  const bool project = table == StateTable::Projects;
  return fmt::format(
      "{}, NULL, {}, x.user_pinned != 0, (x.page IS NOT NULL OR x.wording_edited = 1), x.last_evidence_at, "
      "(SELECT count(*) FROM state_provenance sp WHERE sp.state_table = '{}' AND sp.state_id = x.id)",
      project ? "x.status" : "NULL", state::visible_floor_sql(project, "x"), table.name());
}

TableSql table_sql(StateTable table) {
  switch (table) {
    case StateTable::People:
      return {"", "x.id, x.display_name", "x.relationship_summary", entity_rest(table),
              "FROM people x WHERE COALESCE(x.person_class, '') <> 'self'", "x.display_name COLLATE NOCASE, x.id"};
    case StateTable::Projects:
      return {"", "x.id, x.name", "x.summary", entity_rest(table), "FROM projects x WHERE TRUE",
              "x.name COLLATE NOCASE, x.id"};
    case StateTable::Commitments:
      return {fmt::format("WITH {} ", state::kLiveDisputes), "x.id, x.description", "NULL",
              fmt::format("x.status, x.due_at, {}, x.user_pinned != 0, 0, NULL, NULL", state::dispute_cap_sql("x")),
              "FROM commitments x WHERE TRUE", "x.due_at IS NULL, x.due_at, x.id"};
    case StateTable::OpenLoops:
      return {"", "x.id, x.description", "x.kind", "x.status, NULL, x.confidence, x.user_pinned != 0, 0, NULL, NULL",
              "FROM open_loops x WHERE TRUE", "x.opened_at, x.id"};
  }
  return {};
}

// Every statement of one table, built once.
struct TableQueries {
  std::string rows;               // in export order
  std::string page;               // ?1 limit, ?2 offset
  std::string one;                // ?1 id
  std::string page_with_summary;  // ?1 id; people and projects only
};

TableQueries table_queries(StateTable table) {
  const TableSql sql = table_sql(table);
  const auto columns = [&sql](std::string_view detail) {
    return fmt::format("{}, {}, {}", sql.id_title, detail, sql.rest);
  };
  const std::string_view person = table == StateTable::People ? kPersonColumns : "";
  const auto by_id = [&](std::string_view detail) {
    return fmt::format("{}SELECT {}{} {} AND x.id = ?1", sql.with, columns(detail), person, sql.from_where);
  };
  std::string rows = fmt::format("{}SELECT {} {} ORDER BY {}", sql.with, columns(sql.detail), sql.from_where,
                                 sql.order);
  // The limit and offset are expressions because SQLite re-prepares a statement at every bind of a bare one.
  std::string page = rows + " LIMIT CAST(?1 AS INTEGER) OFFSET CAST(?2 AS INTEGER)";
  const bool entity = table == StateTable::People || table == StateTable::Projects;
  return {
      .rows = std::move(rows),
      .page = std::move(page),
      .one = by_id(sql.detail),
      .page_with_summary = entity ? by_id(kPageSummary) : std::string(),
  };
}

const TableQueries& queries_of(StateTable table) {
  static const std::array<TableQueries, 4> kQueries = {
      table_queries(StateTable::People), table_queries(StateTable::Projects),
      table_queries(StateTable::Commitments), table_queries(StateTable::OpenLoops)};
  return kQueries[table];
}

// Stored text with any byte that is not UTF-8 as U+FFFD, so the JSON and
// Markdown made from it are valid text (a JSON writer would refuse the row).
std::string valid_text(std::string text) {
  namespace unicode = ombrix_redact::unicode;
  const auto is_valid = [](char32_t c) { return c != unicode::kInvalidByte; };
  size_t pos = unicode::skip_while(text, 0, is_valid);
  if (pos == text.size()) return text;
  std::string valid(text, 0, pos);
  while (pos < text.size()) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (is_valid(c.code_point)) {
      valid.append(text, pos, c.length);
    } else {
      valid += "\xEF\xBF\xBD";
    }
    pos += c.length;
  }
  return valid;
}

std::optional<std::string> valid_text(std::optional<std::string> text) {
  if (text) return valid_text(std::move(*text));
  return text;
}

std::expected<ExportRow, SqliteError> read_row(const Statement& statement) {
  RowColumns columns(statement);
  return columns.checked(ExportRow{
      .id = columns.integer(0),
      .title = valid_text(columns.text(1)),
      .detail = valid_text(columns.optional_text(2)),
      .status = valid_text(columns.optional_text(3)),
      .due_at = columns.optional_integer(4),
      .confidence = columns.real(5),
      .pinned = columns.integer(6) != 0,
      .described = columns.integer(7) != 0,
      .last_evidence_at = columns.optional_integer(8),
      .evidence_count = columns.optional_integer(9),
  });
}

// The person columns from `first` on: aliases, emails, handles, channel.
std::expected<PersonFields, SqliteError> read_person_fields(const Statement& statement, int first) {
  RowColumns columns(statement);
  const std::optional<std::string> aliases = columns.optional_text(first);
  const std::optional<std::string> emails = columns.optional_text(first + 1);
  const std::optional<std::string> handles = columns.optional_text(first + 2);
  return columns.checked(PersonFields{
      .aliases = json_list(aliases),
      .emails = json_list(emails),
      .handles = json_list(handles),
      .channel = valid_text(columns.optional_text(first + 3)),
  });
}

using PersonFieldsById = std::unordered_map<int64_t, PersonFields>;

std::expected<PersonFieldsById, SqliteError> all_person_fields(sqlite::Connection& connection) {
  auto statement =
      OMBRIX_TRY(connection.prepare_cached("SELECT id, aliases, emails, handles, interaction_channel FROM people"));
  PersonFieldsById fields;
  while (OMBRIX_TRY(statement.step())) {
    const int64_t id = OMBRIX_TRY(statement.column_int64(0));
    fields.emplace(id, OMBRIX_TRY(read_person_fields(statement, 1)));
  }
  return fields;
}

std::expected<PersonFields, SqliteError> person_fields(sqlite::Connection& connection, int64_t id) {
  auto fields = OMBRIX_TRY(connection.query_optional_row_cached(
      "SELECT aliases, emails, handles, interaction_channel FROM people WHERE id = ?1",
      [](const Statement& row) { return read_person_fields(row, 0); }, id));
  return std::move(fields).value_or(PersonFields{});
}

// Every row's evidence events from one ordered read of the table's links.
std::expected<std::unordered_map<int64_t, std::vector<int64_t>>, SqliteError> table_provenance(
    sqlite::Connection& connection, StateTable table) {
  auto statement = OMBRIX_TRY(connection.prepare_cached(
      "SELECT state_id, event_id FROM state_provenance WHERE state_table = ?1 ORDER BY state_id, event_id"));
  OMBRIX_TRY(statement.bind_all(table.name()));
  std::unordered_map<int64_t, std::vector<int64_t>> events;
  while (OMBRIX_TRY(statement.step())) {
    std::vector<int64_t>& list = events[OMBRIX_TRY(statement.column_int64(0))];
    const int64_t event = OMBRIX_TRY(statement.column_int64(1));
    // An event linked twice to one row is one source.
    if (list.empty() || list.back() != event) list.push_back(event);
  }
  return events;
}

std::expected<std::vector<int64_t>, SqliteError> row_provenance(sqlite::Connection& connection, StateTable table,
                                                                int64_t id) {
  return connection.query_rows_cached(
      "SELECT DISTINCT event_id FROM state_provenance WHERE state_table = ?1 AND state_id = ?2 ORDER BY event_id",
      [](const Statement& row) { return row.column_int64(0); }, table.name(), id);
}

std::expected<std::vector<ExportRow>, SqliteError> whole_table(sqlite::Connection& connection, StateTable table) {
  auto provenance = OMBRIX_TRY(table_provenance(connection, table));
  std::vector<ExportRow> rows = OMBRIX_TRY(connection.query_rows_cached(queries_of(table).rows, read_row));
  for (ExportRow& row : rows) {
    if (auto events = provenance.find(row.id); events != provenance.end()) row.provenance = std::move(events->second);
  }
  if (table == StateTable::People) {
    PersonFieldsById fields = OMBRIX_TRY(all_person_fields(connection));
    for (ExportRow& row : rows) {
      auto person = fields.find(row.id);
      row.person = person != fields.end() ? std::move(person->second) : PersonFields{};
    }
  }
  return rows;
}

// Reads of several statements see one state of the memory, however the
// caller's connection is shared with writers.
template <class Read>
auto in_snapshot(sqlite::Connection& connection, Read read) -> decltype(read()) {
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  auto value = OMBRIX_TRY(read());
  OMBRIX_TRY(std::move(scope).commit());
  return value;
}

// A row read on its own: its sources, and the possibly mark that only the
// whole export and its pages leave to their caller.
std::expected<ExportRow, SqliteError> completed(sqlite::Connection& connection, StateTable table, ExportRow row) {
  row.provenance = OMBRIX_TRY(row_provenance(connection, table, row.id));
  row.possibly = row.confidence < 0.8;
  return row;
}

}  // namespace

const std::string& rows_sql(StateTable table) { return queries_of(table).rows; }

std::expected<WorldModel, SqliteError> export_all(sqlite::Connection& connection) {
  return in_snapshot(connection, [&]() -> std::expected<WorldModel, SqliteError> {
    WorldModel model;
    model.people = OMBRIX_TRY(whole_table(connection, StateTable::People));
    model.projects = OMBRIX_TRY(whole_table(connection, StateTable::Projects));
    model.commitments = OMBRIX_TRY(whole_table(connection, StateTable::Commitments));
    model.open_loops = OMBRIX_TRY(whole_table(connection, StateTable::OpenLoops));
    return model;
  });
}

std::expected<WorldCounts, SqliteError> export_counts(sqlite::Connection& connection) {
  return connection.query_row_cached(
      "SELECT (SELECT count(*) FROM people WHERE COALESCE(person_class, '') <> 'self'), "
      "(SELECT count(*) FROM projects), (SELECT count(*) FROM commitments), (SELECT count(*) FROM open_loops)",
      [](const Statement& row) {
        RowColumns columns(row);
        return columns.checked(WorldCounts{
            .people = columns.integer(0),
            .projects = columns.integer(1),
            .commitments = columns.integer(2),
            .open_loops = columns.integer(3),
        });
      });
}

std::expected<std::vector<ExportRow>, SqliteError> export_page(sqlite::Connection& connection, StateTable table,
                                                              int64_t offset, int64_t limit) {
  return in_snapshot(connection, [&]() -> std::expected<std::vector<ExportRow>, SqliteError> {
    // SQLite reads a negative limit as no limit at all.
    std::vector<ExportRow> rows = OMBRIX_TRY(connection.query_rows_cached(
        queries_of(table).page, read_row, std::max<int64_t>(limit, 0), std::max<int64_t>(offset, 0)));
    for (ExportRow& row : rows) {
      row.provenance = OMBRIX_TRY(row_provenance(connection, table, row.id));
      if (table == StateTable::People) row.person = OMBRIX_TRY(person_fields(connection, row.id));
    }
    return rows;
  });
}

std::expected<std::optional<ExportRow>, SqliteError> export_entity(sqlite::Connection& connection, StateTable table,
                                                                  int64_t id) {
  if (table == StateTable::People || table == StateTable::Projects) {
    return read_entity_page(connection, table, id, /*page_summary=*/false);
  }
  return in_snapshot(connection, [&]() -> std::expected<std::optional<ExportRow>, SqliteError> {
    std::optional<ExportRow> row =
        OMBRIX_TRY(connection.query_optional_row_cached(queries_of(table).one, read_row, id));
    if (!row) return std::nullopt;
    return OMBRIX_TRY(completed(connection, table, std::move(*row)));
  });
}

std::expected<std::optional<ExportRow>, SqliteError> read_entity_page(sqlite::Connection& connection,
                                                                     StateTable table, int64_t id,
                                                                     bool page_summary) {
  if (table != StateTable::People && table != StateTable::Projects) return std::nullopt;
  const TableQueries& queries = queries_of(table);
  const auto read = [table](const Statement& statement) -> std::expected<ExportRow, SqliteError> {
    ExportRow row = OMBRIX_TRY(read_row(statement));
    if (table == StateTable::People) row.person = OMBRIX_TRY(read_person_fields(statement, 10));
    return row;
  };
  return in_snapshot(connection, [&]() -> std::expected<std::optional<ExportRow>, SqliteError> {
    std::optional<ExportRow> row = OMBRIX_TRY(
        connection.query_optional_row_cached(page_summary ? queries.page_with_summary : queries.one, read, id));
    if (!row) return std::nullopt;
    return OMBRIX_TRY(completed(connection, table, std::move(*row)));
  });
}

}  // namespace ombrix_memory::state_edit
