#include "ombrix_memory/state/change_counts.h"

#include <array>
#include <string_view>

#include "ombrix_base/try.h"

namespace ombrix_memory::state {
namespace {

using sqlite::SqliteError;
using sqlite::Statement;

std::expected<int64_t, SqliteError> count(sqlite::Connection& connection, std::string_view sql, int64_t since) {
  return connection.query_row_cached(
      sql, [](const Statement& row) { return row.column_int64(0); }, since);
}

}  // namespace

std::expected<int64_t, SqliteError> count_changed_since(sqlite::Connection& connection, int64_t since) {
  constexpr std::array<std::string_view, 5> kChangedRows = {
      "SELECT count(*) FROM people WHERE updated_at >= ?1",
      "SELECT count(*) FROM projects WHERE updated_at >= ?1",
      "SELECT count(*) FROM commitments WHERE updated_at >= ?1",
      "SELECT count(*) FROM open_loops WHERE updated_at >= ?1",
      "SELECT count(*) FROM knowledge_entities WHERE updated_at >= ?1",
  };
  int64_t changed = 0;
  for (std::string_view sql : kChangedRows) changed += OMBRIX_TRY(count(connection, sql, since));
  return changed;
}

std::expected<int64_t, SqliteError> count_commitments_done_since(sqlite::Connection& connection, int64_t since) {
  return count(connection, "SELECT count(*) FROM commitments WHERE status = 'done' AND updated_at >= ?1", since);
}

std::expected<int64_t, SqliteError> count_open_loops_closed_since(sqlite::Connection& connection, int64_t since) {
  return count(connection, "SELECT count(*) FROM open_loops WHERE status = 'closed' AND updated_at >= ?1", since);
}

}  // namespace ombrix_memory::state
