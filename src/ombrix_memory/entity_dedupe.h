#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/sql_literal.h"
#include "ombrix_memory/state/table.h"

// Folding people (projects) that turn out to be one into a single row.
namespace ombrix_memory::entity_dedupe {

// One person or project as de-duplication sees it.
struct Row {
  int64_t id = 0;
  std::string name;
  std::vector<std::string> aliases;  // as stored, unreadable lists as none
  std::string summary;               // empty when none
  bool user_edited = false;          // pinned, edited or reworded by the user
  int64_t updated_at = 0;
  bool is_self = false;  // the person row that stands for the user
};

// The people (projects) rows under `where` (a condition of the program's that
// may use `parameter` as ?1), in ascending id order; commitments and open
// loops have none.
std::expected<std::vector<Row>, sqlite::SqliteError> load_where(sqlite::Connection& connection,
                                                               state::StateTable table, sqlite::SqlLiteral where,
                                                               std::string_view parameter);

// The distinct non-empty name keys of a name and its aliases.
std::set<std::string> spelling_keys(std::string_view name, std::span<const std::string> aliases);

// Folds the named people (projects) into one survivor: the row the user
// edited, else the user's own person, else the lowest id. The others' evidence
// (the better-reviewed quote of a shared event), commitments, open loops,
// threads, relations and keep-separate blocks move to it, their names,
// aliases, emails and handles join its lists, and they are removed, all in
// one savepoint; then the search documents of every row are refreshed.
// `requested_name` may rename a person when it spells one of the rows.
// Answers how many rows were folded in: 0, writing nothing, for fewer than
// two existing rows, for two rows the user edited, for a pair the user kept
// apart, and for commitments or open loops.
std::expected<int64_t, sqlite::SqliteError> merge(sqlite::Connection& connection, state::StateTable table,
                                                  std::span<const int64_t> ids,
                                                  std::optional<std::string_view> requested_name, int64_t now);

}  // namespace ombrix_memory::entity_dedupe
