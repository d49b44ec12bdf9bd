#include "ombrix_memory/state_split/blocks.h"

#include <array>
#include <string>

#include "ombrix_base/try.h"

namespace ombrix_memory::state_split {

std::expected<std::optional<int64_t>, sqlite::SqliteError> is_merge_blocked(sqlite::Connection& connection,
                                                                            state::StateTable table, int64_t a,
                                                                            int64_t b) {
  if (a == b || (table != state::StateTable::People && table != state::StateTable::Projects)) return std::nullopt;
  return connection.query_row_cached(
      "SELECT max(created_at) FROM state_merge_blocks WHERE state_table = ?1 "
      "AND ((kept_id = ?2 AND split_id = ?3) OR (kept_id = ?3 AND split_id = ?2))",
      [](const sqlite::Statement& row) { return row.column_optional_int64(0); }, table.name(), a, b);
}

std::expected<bool, sqlite::SqliteError> row_predates(sqlite::Connection& connection, state::StateTable table,
                                                      int64_t id, int64_t time) {
  static const std::array<std::string, 4> kPredates =
      state::per_table("SELECT EXISTS (SELECT 1 FROM {} WHERE id = ?1 AND created_at <= ?2)");
  const int64_t exists = OMBRIX_TRY(connection.query_row_cached(
      kPredates[table], [](const sqlite::Statement& row) { return row.column_int64(0); }, id, time));
  return exists != 0;
}

}  // namespace ombrix_memory::state_split
