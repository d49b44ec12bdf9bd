#include "ombrix_memory/search/events/postings.h"

#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/collect_rows.h"

namespace ombrix_memory::search::events {
namespace {

// The statement's shape: which index, and whether a window or an id range
// bounds its rows.
struct Shape {
  Index index;
  bool windowed;
  bool ranged;
};

// The table names come from this fixed choice only, never from the query.
// Parameters: the expression, then the lowest and highest id when ranged,
// then the window's bounds when windowed, then the limit.
std::string build_posting_sql(Shape shape) {
  const std::string table = shape.index == Index::Trigram ? "event_fts" : "event_grams_fts";
  std::string sql = "SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?1";
  int parameter = 1;
  const auto next = [&] { return "?" + std::to_string(++parameter); };
  if (shape.ranged) {
    const std::string low = next();
    sql += " AND rowid BETWEEN " + low + " AND " + next();
  }
  if (shape.windowed) {
    const std::string from = next();
    sql += " AND EXISTS (SELECT 1 FROM event_log e WHERE e.id = " + table + ".rowid AND e.ts >= " + from +
           " AND e.ts < " + next() + ")";
  }
  // The limit is an expression: SQLite re-prepares a statement whenever a bare
  // LIMIT parameter is bound, which would undo the statement cache.
  return sql + " ORDER BY rowid DESC LIMIT CAST(" + next() + " AS INTEGER)";
}

// Built once, so each shape keeps one text and one statement in the connection's cache.
const std::string& posting_sql(Shape shape) {
  static const std::array<std::string, 8> kTexts = [] {
    std::array<std::string, 8> texts;
    for (size_t i = 0; i < texts.size(); ++i) {
      texts[i] = build_posting_sql({(i & 4) != 0 ? Index::Grams : Index::Trigram, (i & 2) != 0, (i & 1) != 0});
    }
    return texts;
  }();
  return kTexts[(shape.index == Index::Grams ? 4 : 0) + (shape.windowed ? 2 : 0) + (shape.ranged ? 1 : 0)];
}

}  // namespace

std::expected<Postings, sqlite::SqliteError> read_postings(sqlite::Connection& db, Index index,
                                                           std::string_view expression, int64_t low_id,
                                                           int64_t high_id, const std::optional<Window>& window) {
  // A range over every id bounds nothing, and FTS5 would still test each row
  // against it.
  const bool ranged = low_id != std::numeric_limits<int64_t>::min() || high_id != std::numeric_limits<int64_t>::max();
  auto statement = OMBRIX_TRY(db.prepare_cached(posting_sql({index, window.has_value(), ranged})));
  if (ranged && window) {
    OMBRIX_TRY(statement.bind_all(expression, low_id, high_id, window->from_ms, window->to_ms, kPostingCap));
  } else if (ranged) {
    OMBRIX_TRY(statement.bind_all(expression, low_id, high_id, kPostingCap));
  } else if (window) {
    OMBRIX_TRY(statement.bind_all(expression, window->from_ms, window->to_ms, kPostingCap));
  } else {
    OMBRIX_TRY(statement.bind_all(expression, kPostingCap));
  }
  Postings postings;
  postings.ids =
      OMBRIX_TRY(sqlite::collect_rows(statement, [](const sqlite::Statement& row) { return row.column_int64(0); }));
  postings.raw_count = postings.ids.size();
  postings.complete = postings.raw_count < static_cast<uint64_t>(kPostingCap);
  return postings;
}

}  // namespace ombrix_memory::search::events
