#include "ombrix_memory/search/events/hydrate.h"

#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/search/read_back.h"

namespace ombrix_memory::search::events {
namespace {

constexpr uint64_t kTextBudgetBytes = 2 * 1024 * 1024;

std::expected<EventRow, sqlite::SqliteError> read_row(const sqlite::Statement& statement) {
  return EventRow{.id = OMBRIX_TRY(statement.column_int64(0)),
                  .ts = OMBRIX_TRY(statement.column_int64(1)),
                  .window_title = OMBRIX_TRY(statement.column_optional_text(2)),
                  .content = OMBRIX_TRY(statement.column_text(3))};
}

}  // namespace

std::expected<Hydrated, sqlite::SqliteError> hydrate(sqlite::Connection& db, std::span<const int64_t> ids) {
  Hydrated hydrated;
  hydrated.rows.reserve(ids.size());
  hydrated.complete = OMBRIX_TRY(read_back(
      db, "SELECT id, ts, window_title, content FROM event_log WHERE id IN", ids,
      [&]() -> std::expected<bool, sqlite::SqliteError> { return hydrated.text_bytes < kTextBudgetBytes; },
      [&](const sqlite::Statement& statement) -> std::expected<void, sqlite::SqliteError> {
        EventRow row = OMBRIX_TRY(read_row(statement));
        hydrated.text_bytes += row.content.size() + (row.window_title ? row.window_title->size() : 0);
        hydrated.rows.push_back(std::move(row));
        return {};
      }));
  return hydrated;
}

}  // namespace ombrix_memory::search::events
