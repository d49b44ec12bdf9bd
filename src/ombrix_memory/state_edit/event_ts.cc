#include "ombrix_memory/state_edit/event_ts.h"

namespace ombrix_memory::state_edit {

std::expected<std::optional<int64_t>, sqlite::SqliteError> event_ts(sqlite::Connection& connection, int64_t event_id) {
  return connection.query_optional_row_cached(
      "SELECT ts FROM event_log WHERE id = ?1", [](const sqlite::Statement& row) { return row.column_int64(0); },
      event_id);
}

}  // namespace ombrix_memory::state_edit
