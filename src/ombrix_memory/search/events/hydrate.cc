#include "ombrix_memory/search/events/hydrate.h"

#include <algorithm>
#include <string>

#include "ombrix_base/try.h"

namespace ombrix_memory::search::events {
namespace {

constexpr size_t kChunk = 100;
constexpr uint64_t kTextBudgetBytes = 2 * 1024 * 1024;

std::string chunk_sql(size_t count) {
  std::string sql = "SELECT id, ts, window_title, content FROM event_log WHERE id IN (";
  for (size_t i = 0; i < count; ++i) sql += i == 0 ? "?" : ",?";
  sql += ")";
  return sql;
}

std::expected<EventRow, sqlite::SqliteError> read_row(const sqlite::Statement& statement) {
  return EventRow{.id = OMBRIX_TRY(statement.column_int64(0)),
                  .ts = OMBRIX_TRY(statement.column_int64(1)),
                  .window_title = OMBRIX_TRY(statement.column_optional_text(2)),
                  .content = OMBRIX_TRY(statement.column_text(3))};
}

}  // namespace

std::expected<Hydrated, sqlite::SqliteError> hydrate(sqlite::Connection& db, std::span<const int64_t> ids) {
  Hydrated hydrated;
  for (size_t start = 0; start < ids.size(); start += kChunk) {
    if (hydrated.text_bytes >= kTextBudgetBytes) {
      hydrated.complete = false;
      break;
    }
    const std::span<const int64_t> chunk = ids.subspan(start, std::min(kChunk, ids.size() - start));
    auto statement = OMBRIX_TRY(db.prepare(chunk_sql(chunk.size())));
    for (size_t i = 0; i < chunk.size(); ++i) OMBRIX_TRY(statement.bind(static_cast<int>(i + 1), chunk[i]));
    while (OMBRIX_TRY(statement.step())) {
      EventRow row = OMBRIX_TRY(read_row(statement));
      hydrated.text_bytes += row.content.size() + (row.window_title ? row.window_title->size() : 0);
      hydrated.rows.push_back(std::move(row));
    }
  }
  return hydrated;
}

}  // namespace ombrix_memory::search::events
