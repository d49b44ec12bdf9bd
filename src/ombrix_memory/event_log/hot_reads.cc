#include "ombrix_memory/event_log/hot_reads.h"

#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/hot/projection.h"

namespace ombrix_memory::event_log {

std::expected<std::optional<hot::HotEvent>, sqlite::SqliteError> hot_event_by_id(sqlite::Connection& connection,
                                                                                int64_t id) {
  // Every capture write re-reads its row here, so the statement stays prepared.
  static const std::string sql = std::string(hot::kHotProjection) + " WHERE id = ?1";
  auto statement = OMBRIX_TRY(connection.prepare_cached(sql));
  OMBRIX_TRY(statement.bind_all(id));
  auto row = OMBRIX_TRY(statement.step());
  if (!row) return std::optional<hot::HotEvent>();
  auto event = OMBRIX_TRY(hot::hot_event_from_row(statement));
  return std::optional<hot::HotEvent>(std::move(event));
}

}  // namespace ombrix_memory::event_log
