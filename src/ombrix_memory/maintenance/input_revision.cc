#include "ombrix_memory/maintenance/input_revision.h"

#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::maintenance {

std::expected<InputRevision, sqlite::SqliteError> input_revision(sqlite::Connection& connection,
                                                                 std::string_view marker_key) {
  return connection.query_row_cached(
      "SELECT coalesce((SELECT value FROM memory_markers WHERE key = 'event_edits'), 0), "
      "coalesce((SELECT value FROM memory_markers WHERE key = ?1), 0)",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        InputRevision revision{columns.integer(0), columns.integer(1)};
        return columns.checked(revision);
      },
      marker_key);
}

}  // namespace ombrix_memory::maintenance
