#include "ombrix_memory/maintenance/state_orphans.h"

#include <array>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/collect_rows.h"
#include "ombrix_memory/state_edit/remove.h"

namespace ombrix_memory::maintenance {

std::expected<std::vector<int64_t>, sqlite::SqliteError> ids_for(sqlite::Connection& connection,
                                                                 sqlite::SqlLiteral statement, int64_t cutoff_ms) {
  auto prepared = OMBRIX_TRY(connection.prepare(statement.text()));
  if (prepared.uses_parameter(1)) OMBRIX_TRY(prepared.bind(1, cutoff_ms));
  return sqlite::collect_rows(prepared, [](const sqlite::Statement& row) { return row.column_int64(0); });
}

std::expected<std::vector<int64_t>, sqlite::SqliteError> orphaned(sqlite::Connection& connection,
                                                                  state::StateTable table, const AffectedSet& affected,
                                                                  int64_t cutoff_ms) {
  static const std::array<std::string, 4> kOrphan = state::per_table(
      "SELECT EXISTS (SELECT 1 FROM {0} r WHERE r.id = ?1 "
      "AND (r.created_at >= ?2 OR (r.user_pinned = 0 AND r.user_edited_at IS NULL)) "
      "AND NOT EXISTS (SELECT 1 FROM state_provenance p WHERE p.state_table = '{0}' AND p.state_id = ?1))");
  std::vector<int64_t> ids;
  for (const auto& [name, id] : affected) {
    if (name != table.name()) continue;
    const int64_t orphan = OMBRIX_TRY(connection.query_row_cached(
        kOrphan[table], [](const sqlite::Statement& row) { return row.column_int64(0); }, id, cutoff_ms));
    if (orphan != 0) ids.push_back(id);
  }
  return ids;
}

std::expected<uint64_t, sqlite::SqliteError> sweep_orphans(sqlite::Connection& connection, state::StateTable table,
                                                           std::span<const int64_t> ids) {
  uint64_t removed = 0;
  for (int64_t id : ids)
    removed += static_cast<uint64_t>(OMBRIX_TRY(state_edit::remove_state_row(connection, table, id)));
  return removed;
}

}  // namespace ombrix_memory::maintenance
