#include "ombrix_memory/event_log/id_reads.h"

#include "ombrix_memory/sqlite/row_columns.h"

namespace ombrix_memory::event_log {

std::expected<std::optional<EventSource>, sqlite::SqliteError> source_by_id(sqlite::Connection& db, int64_t id) {
  return db.query_optional_row_cached(
      "SELECT source, app_bundle_id FROM event_log WHERE id = ?1",
      [](const sqlite::Statement& row) {
        sqlite::RowColumns columns(row);
        EventSource found{columns.text(0), columns.optional_text(1)};
        return columns.checked(std::move(found));
      },
      id);
}

}  // namespace ombrix_memory::event_log
