#include "ombrix_memory/state_edit/remove.h"

#include <array>
#include <string>

#include "ombrix_base/try.h"

namespace ombrix_memory::state_edit {
namespace {

// What refers to a row of each table, cleared before the row goes.
std::span<const std::string_view> references_of(state::StateTable table) {
  static constexpr std::array<std::string_view, 2> kPerson = {
      "UPDATE commitments SET counterparty_id = NULL WHERE counterparty_id = ?1",
      "UPDATE open_loops SET counterparty_id = NULL WHERE counterparty_id = ?1",
  };
  static constexpr std::array<std::string_view, 3> kProject = {
      "UPDATE commitments SET project_id = NULL WHERE project_id = ?1",
      "UPDATE open_loops SET project_id = NULL WHERE project_id = ?1",
      "UPDATE threads SET project_id = NULL WHERE project_id = ?1",
  };
  static constexpr std::array<std::string_view, 1> kCommitment = {
      "DELETE FROM state_disputes WHERE state_table = 'commitments' AND (earlier_id = ?1 OR later_id = ?1)",
  };
  switch (table) {
    case state::StateTable::People: return kPerson;
    case state::StateTable::Projects: return kProject;
    case state::StateTable::Commitments: return kCommitment;
    case state::StateTable::OpenLoops: break;
  }
  return {};
}

}  // namespace

std::expected<int64_t, sqlite::SqliteError> remove_state_row(sqlite::Connection& connection, state::StateTable table,
                                                            int64_t id) {
  static const std::array<std::string, 4> kDeleteRow = state::per_table("DELETE FROM {} WHERE id = ?1");
  for (std::string_view sql : references_of(table)) OMBRIX_TRY(connection.execute_cached(sql, id));
  OMBRIX_TRY(connection.execute_cached("DELETE FROM state_provenance WHERE state_table = ?1 AND state_id = ?2",
                                       table.name(), id));
  return connection.execute_cached(kDeleteRow[table], id);
}

}  // namespace ombrix_memory::state_edit
