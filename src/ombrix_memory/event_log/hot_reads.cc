#include "ombrix_memory/event_log/hot_reads.h"

#include <string>

#include "ombrix_memory/hot/projection.h"

namespace ombrix_memory::event_log {

std::expected<std::optional<hot::HotEvent>, sqlite::SqliteError> hot_event_by_id(sqlite::Connection& connection,
                                                                                int64_t id) {
  auto statement = connection.prepare(std::string(hot::kHotProjection) + " WHERE id = ?1");
  if (!statement) return std::unexpected(statement.error());
  if (auto bound = statement->bind_all(id); !bound) return std::unexpected(bound.error());
  auto row = statement->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<hot::HotEvent>();
  auto event = hot::hot_event_from_row(*statement);
  if (!event) return std::unexpected(event.error());
  return std::optional<hot::HotEvent>(std::move(*event));
}

}  // namespace ombrix_memory::event_log
