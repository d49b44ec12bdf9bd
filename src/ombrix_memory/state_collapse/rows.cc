#include "ombrix_memory/state_collapse/rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/memory_identity/explicit_thread.h"
#include "ombrix_memory/sqlite/row_columns.h"
#include "ombrix_memory/state_collapse/grouping.h"
#include "ombrix_memory/state_collapse/text.h"

namespace ombrix_memory::state_collapse {
namespace {

using sqlite::RowColumns;
using sqlite::SqliteError;
using sqlite::Statement;
using state::StateTable;

// {0} the table, {1} its kind column, {2} the due column (NULL for loops), {3} the scope. A scope is
// bound as one JSON array, so the statement text stays fixed and cached however many ids it names.
constexpr std::string_view kActiveRows =
    "SELECT id, {1}, description, status, confidence, user_pinned, wording_edited, created_at, counterparty_id, "
    "project_id, {2} FROM {0} s "
    "WHERE aged_at IS NULL AND merged_into IS NULL AND horizon IS NULL AND status IN ('open', 'overdue') "
    "AND NOT EXISTS (SELECT 1 FROM state_provenance p WHERE p.state_table = '{0}' AND p.state_id = s.id "
    "AND p.batch_reviewed = 1){3} ORDER BY id";
constexpr std::string_view kInScope = " AND id IN (SELECT value FROM json_each(?1))";

constexpr std::string_view kEvidence =
    "SELECT p.state_id, e.source, e.app_bundle_id, e.window_title, e.thread_key "
    "FROM state_provenance p JOIN event_log e ON e.id = p.event_id "
    "WHERE p.state_table = ?1 AND p.state_id IN (SELECT value FROM json_each(?2))";
constexpr std::string_view kSettledDisputes =
    "SELECT earlier_id FROM state_disputes WHERE state_table = ?1 AND status = 'resolved' "
    "AND earlier_id IN (SELECT value FROM json_each(?2)) "
    "UNION SELECT later_id FROM state_disputes WHERE state_table = ?1 AND status = 'resolved' "
    "AND later_id IN (SELECT value FROM json_each(?2))";
constexpr std::string_view kTriagedLoops =
    "SELECT open_loop_id FROM mail_triage WHERE open_loop_id IN (SELECT value FROM json_each(?1))";

// The row statement of a table, without and with a scope.
struct RowStatements {
  std::string all;
  std::string scoped;
};

const RowStatements* row_statements(StateTable table) {
  const auto of = [](std::string_view name, std::string_view kind, std::string_view due) {
    return RowStatements{fmt::format(kActiveRows, name, kind, due, ""),
                         fmt::format(kActiveRows, name, kind, due, kInScope)};
  };
  static const std::array<RowStatements, 2> kStatements = {of("commitments", "direction", "due_at"),
                                                           of("open_loops", "kind", "NULL")};
  switch (table) {
    case StateTable::Commitments:
      return &kStatements[0];
    case StateTable::OpenLoops:
      return &kStatements[1];
    case StateTable::People:
    case StateTable::Projects:
      break;
  }
  return nullptr;
}

std::expected<Row, SqliteError> read_row(const Statement& statement) {
  RowColumns columns(statement);
  return columns.checked(Row{
      .id = columns.integer(0),
      .kind = columns.text(1),
      .text = fold(columns.text(2)),
      .status = columns.text(3),
      .confidence = columns.real(4),
      .user_pinned = columns.integer(5) != 0,
      .wording_edited = columns.integer(6) != 0,
      .created_at = columns.integer(7),
      .counterparty_id = columns.optional_integer(8),
      .project_id = columns.optional_integer(9),
      .due_at = columns.optional_integer(10),
      .apps = {},
      .titles = {},
      .threads = {},
      .excluded = false,
  });
}

std::string json_ids(std::span<const int64_t> ids) { return fmt::format("[{}]", fmt::join(ids, ",")); }

// The row with `id`, if it was loaded; rows are in ascending id order.
Row* find_row(std::vector<Row>& rows, int64_t id) {
  const auto at = std::ranges::lower_bound(rows, id, {}, &Row::id);
  return at != rows.end() && at->id == id ? &*at : nullptr;
}

bool is_screen_source(std::string_view source) {
  return source == "screen_text" || source == "screen_ocr" || source == "capture";
}

std::expected<void, SqliteError> add_evidence(sqlite::Connection& connection, StateTable table, const std::string& ids,
                                              std::vector<Row>& rows) {
  // Many links share a window, and its key needs a pass over the title's words.
  std::unordered_map<std::string, std::string> title_keys;
  auto statement = OMBRIX_TRY(connection.prepare_cached(kEvidence));
  OMBRIX_TRY(statement.bind_all(table.name(), ids));
  while (OMBRIX_TRY(statement.step())) {
    RowColumns columns(statement);
    const int64_t id = columns.integer(0);
    const std::string source = columns.text(1);
    const std::optional<std::string> app = columns.optional_text(2);
    const std::optional<std::string> title = columns.optional_text(3);
    const std::optional<std::string> thread_key = columns.optional_text(4);
    if (columns.error()) return std::unexpected(*columns.error());
    Row* row = find_row(rows, id);
    if (row == nullptr) continue;
    if (!is_screen_source(source)) row->excluded = true;
    if (title) {
      auto [key, added] = title_keys.try_emplace(*title);
      if (added) key->second = page_title(*title);
      if (!key->second.empty()) row->titles.insert(key->second);
    }
    if (app && !app->empty()) row->apps.insert(*app);
    if (auto thread = memory_identity::explicit_thread(source, app, title, thread_key)) {
      row->threads.insert(std::move(*thread));
    }
  }
  return {};
}

std::expected<void, SqliteError> exclude(sqlite::Connection& connection, std::string_view sql, std::vector<Row>& rows,
                                         const auto&... args) {
  const auto ids = OMBRIX_TRY(connection.query_rows_cached(
      sql, [](const Statement& row) { return row.column_int64(0); }, args...));
  for (int64_t id : ids) {
    if (Row* row = find_row(rows, id)) row->excluded = true;
  }
  return {};
}

}  // namespace

std::expected<std::vector<Row>, SqliteError> load_rows(sqlite::Connection& connection, StateTable table, Scope scope) {
  const RowStatements* statements = row_statements(table);
  if (statements == nullptr || (scope && scope->empty())) return std::vector<Row>();
  std::vector<Row> rows;
  if (scope) {
    rows = OMBRIX_TRY(connection.query_rows_cached(statements->scoped, read_row, json_ids(*scope)));
  } else {
    rows = OMBRIX_TRY(connection.query_rows_cached(statements->all, read_row));
  }
  if (rows.empty()) return rows;

  std::vector<int64_t> loaded;
  loaded.reserve(rows.size());
  for (const Row& row : rows) loaded.push_back(row.id);
  const std::string ids = json_ids(loaded);
  OMBRIX_TRY(add_evidence(connection, table, ids, rows));
  OMBRIX_TRY(exclude(connection, kSettledDisputes, rows, table.name(), ids));
  if (table == StateTable::OpenLoops) OMBRIX_TRY(exclude(connection, kTriagedLoops, rows, ids));
  return rows;
}

std::expected<CollapseRows, SqliteError> CollapseRows::load(sqlite::Connection& connection, StateTable table,
                                                            Scope scope) {
  if (scope && scope->empty()) return CollapseRows({});
  auto read = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Deferred));
  std::vector<Row> rows = OMBRIX_TRY(load_rows(connection, table, scope));
  OMBRIX_TRY(std::move(read).commit());
  return CollapseRows(std::move(rows));
}

std::vector<std::vector<int64_t>> CollapseRows::groups() && { return group_rows(std::move(rows_)); }

}  // namespace ombrix_memory::state_collapse
