#include "ombrix_memory/search/events/hydrate.h"

#include <algorithm>
#include <string>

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
  EventRow row;
  auto id = statement.column_int64(0);
  if (!id) return std::unexpected(id.error());
  auto ts = statement.column_int64(1);
  if (!ts) return std::unexpected(ts.error());
  auto title = statement.column_optional_text(2);
  if (!title) return std::unexpected(title.error());
  auto content = statement.column_text(3);
  if (!content) return std::unexpected(content.error());
  return EventRow{.id = *id, .ts = *ts, .window_title = std::move(*title), .content = std::move(*content)};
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
    auto statement = db.prepare(chunk_sql(chunk.size()));
    if (!statement) return std::unexpected(statement.error());
    for (size_t i = 0; i < chunk.size(); ++i) {
      if (auto bound = statement->bind(static_cast<int>(i + 1), chunk[i]); !bound) return std::unexpected(bound.error());
    }
    while (true) {
      auto step = statement->step();
      if (!step) return std::unexpected(step.error());
      if (!*step) break;
      auto row = read_row(*statement);
      if (!row) return std::unexpected(row.error());
      hydrated.text_bytes += row->content.size() + (row->window_title ? row->window_title->size() : 0);
      hydrated.rows.push_back(std::move(*row));
    }
  }
  return hydrated;
}

}  // namespace ombrix_memory::search::events
