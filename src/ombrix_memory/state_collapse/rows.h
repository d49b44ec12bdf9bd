#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state_collapse {

// One active commitment or open loop as collapse weighs it.
struct Row {
  int64_t id = 0;
  std::string kind;  // a commitment's direction, an open loop's kind
  std::string text;  // the description, folded
  std::string status;
  double confidence = 0.0;
  bool user_pinned = false;
  bool wording_edited = false;
  int64_t created_at = 0;
  std::optional<int64_t> counterparty_id;
  std::optional<int64_t> project_id;
  std::optional<int64_t> due_at;  // commitments only
  // What the row's evidence events were captured from.
  std::set<std::string> apps;     // app bundle ids
  std::set<std::string> titles;   // page-title keys
  std::set<std::string> threads;  // explicit thread keys
  // The row stands on evidence that is not a screen capture, was settled in a
  // dispute or is tied to a triaged mail thread: it is never folded.
  bool excluded = false;
};

// Which rows to consider: none for every active row of the table, or the
// active rows among the given ids.
using Scope = std::optional<std::span<const int64_t>>;

// The active rows of one table (commitments or open loops), ascending by id:
// open or overdue, neither aged, merged nor tied to a horizon, with no
// evidence link the batch review already weighed.
class CollapseRows {
 public:
  explicit CollapseRows(std::vector<Row> rows) : rows_(std::move(rows)) {}

  // Reads the rows and their evidence inside one deferred scope, so they come
  // from one snapshot. An empty scope reads nothing. People and projects have
  // no rows to collapse.
  static std::expected<CollapseRows, sqlite::SqliteError> load(sqlite::Connection& connection, state::StateTable table,
                                                               Scope scope);

  // The groups of repeats, each the ascending ids of two or more rows; groups
  // in the order of their lowest id.
  std::vector<std::vector<int64_t>> groups() &&;

  const std::vector<Row>& rows() const { return rows_; }

 private:
  std::vector<Row> rows_;
};

// The rows as `CollapseRows::load` reads them, in whatever transaction the
// caller holds.
std::expected<std::vector<Row>, sqlite::SqliteError> load_rows(sqlite::Connection& connection, state::StateTable table,
                                                               Scope scope);

}  // namespace ombrix_memory::state_collapse
