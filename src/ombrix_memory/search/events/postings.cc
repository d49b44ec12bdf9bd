#include <string>

#include "ombrix_memory/search/events.h"

namespace ombrix_memory::search::events {
namespace {

// The table names come from this fixed choice only, never from the query.
std::string posting_sql(Index index, bool windowed) {
  const std::string table = index == Index::Trigram ? "event_fts" : "event_grams_fts";
  std::string sql = "SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?1 AND rowid BETWEEN ?2 AND ?3";
  if (windowed) {
    sql += " AND EXISTS (SELECT 1 FROM event_log e WHERE e.id = " + table + ".rowid AND e.ts >= ?4 AND e.ts < ?5)";
  }
  sql += windowed ? " ORDER BY rowid DESC LIMIT ?6" : " ORDER BY rowid DESC LIMIT ?4";
  return sql;
}

}  // namespace

std::expected<Postings, sqlite::SqliteError> read_postings(sqlite::Connection& db, Index index,
                                                           std::string_view expression, int64_t low_id,
                                                           int64_t high_id, const std::optional<Window>& window) {
  auto statement = db.prepare(posting_sql(index, window.has_value()));
  if (!statement) return std::unexpected(statement.error());
  auto bound = window ? statement->bind_all(expression, low_id, high_id, window->from_ms, window->to_ms, kPostingCap)
                      : statement->bind_all(expression, low_id, high_id, kPostingCap);
  if (!bound) return std::unexpected(bound.error());
  Postings postings;
  while (true) {
    auto row = statement->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto id = statement->column_int64(0);
    if (!id) return std::unexpected(id.error());
    postings.ids.push_back(*id);
  }
  postings.raw_count = postings.ids.size();
  postings.complete = postings.raw_count < static_cast<uint64_t>(kPostingCap);
  return postings;
}

}  // namespace ombrix_memory::search::events
