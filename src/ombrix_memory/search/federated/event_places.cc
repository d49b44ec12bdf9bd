#include "ombrix_memory/search/federated/event_places.h"

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/placeholders.h"

namespace ombrix_memory::search::federated {

std::expected<std::map<int64_t, EventPlace>, sqlite::SqliteError> event_places(sqlite::Connection& connection,
                                                                              std::span<const int64_t> event_ids) {
  std::map<int64_t, EventPlace> places;
  if (event_ids.empty()) return places;
  auto statement =
      OMBRIX_TRY(connection.prepare("SELECT id, ts, app_bundle_id, window_title FROM event_log WHERE id IN (" +
                                    sqlite::placeholders(event_ids.size()) + ")"));
  OMBRIX_TRY(sqlite::bind_each(statement, event_ids));
  while (OMBRIX_TRY(statement.step())) {
    const int64_t id = OMBRIX_TRY(statement.column_int64(0));
    places[id] = EventPlace{OMBRIX_TRY(statement.column_int64(1)), OMBRIX_TRY(statement.column_optional_text(2)),
                            OMBRIX_TRY(statement.column_optional_text(3))};
  }
  return places;
}

}  // namespace ombrix_memory::search::federated
