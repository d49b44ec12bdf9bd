#include "ombrix_memory/search/events/postings.h"

#include <array>
#include <string>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/collect_rows.h"

namespace ombrix_memory::search::events {
namespace {

// The table names come from this fixed choice only, never from the query.
std::string build_posting_sql(Index index, bool windowed) {
  const std::string table = index == Index::Trigram ? "event_fts" : "event_grams_fts";
  std::string sql = "SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?1 AND rowid BETWEEN ?2 AND ?3";
  if (windowed) {
    sql += " AND EXISTS (SELECT 1 FROM event_log e WHERE e.id = " + table + ".rowid AND e.ts >= ?4 AND e.ts < ?5)";
  }
  // The limit is an expression: SQLite re-prepares a statement whenever a bare
  // LIMIT parameter is bound, which would undo the statement cache.
  sql += windowed ? " ORDER BY rowid DESC LIMIT CAST(?6 AS INTEGER)" : " ORDER BY rowid DESC LIMIT CAST(?4 AS INTEGER)";
  return sql;
}

// Built once, so each variant keeps one text and one statement in the connection's cache.
const std::string& posting_sql(Index index, bool windowed) {
  static const std::array<std::string, 4> kTexts = {
      build_posting_sql(Index::Trigram, false), build_posting_sql(Index::Trigram, true),
      build_posting_sql(Index::Grams, false), build_posting_sql(Index::Grams, true)};
  return kTexts[(index == Index::Trigram ? 0 : 2) + (windowed ? 1 : 0)];
}

}  // namespace

std::expected<Postings, sqlite::SqliteError> read_postings(sqlite::Connection& db, Index index,
                                                           std::string_view expression, int64_t low_id,
                                                           int64_t high_id, const std::optional<Window>& window) {
  auto statement = OMBRIX_TRY(db.prepare_cached(posting_sql(index, window.has_value())));
  OMBRIX_TRY(window ? statement.bind_all(expression, low_id, high_id, window->from_ms, window->to_ms, kPostingCap)
                    : statement.bind_all(expression, low_id, high_id, kPostingCap));
  Postings postings;
  postings.ids =
      OMBRIX_TRY(sqlite::collect_rows(statement, [](const sqlite::Statement& row) { return row.column_int64(0); }));
  postings.raw_count = postings.ids.size();
  postings.complete = postings.raw_count < static_cast<uint64_t>(kPostingCap);
  return postings;
}

}  // namespace ombrix_memory::search::events
