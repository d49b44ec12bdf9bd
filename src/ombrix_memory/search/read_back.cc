#include "ombrix_memory/search/read_back.h"

#include <algorithm>
#include <array>
#include <string>

#include "ombrix_base/try.h"

namespace ombrix_memory::search {
namespace {

// A chunk takes the smallest of these statements that holds its ids and pads
// the places it leaves with NULL, which no id equals: a few texts serve every
// chunk size from the connection's cache, where a text per size would be
// prepared anew for most searches and crowd the cache, and a short chunk (a
// rare word's few hits, the tail of a long list) binds and sorts few places.
constexpr std::array<size_t, 4> kPlaceCounts = {10, 25, 50, kIdsPerReadBack};

std::string chunk_sql(std::string_view select, size_t places) {
  std::string sql(select);
  sql += " (?";
  for (size_t i = 1; i < places; ++i) sql += ",?";
  sql += ")";
  return sql;
}

}  // namespace

std::expected<bool, sqlite::SqliteError> read_back(
    sqlite::Connection& db, std::string_view select, std::span<const int64_t> ids,
    ombrix_base::FunctionRef<std::expected<bool, sqlite::SqliteError>()> go_on,
    ombrix_base::FunctionRef<std::expected<void, sqlite::SqliteError>(const sqlite::Statement&)> row) {
  for (size_t start = 0; start < ids.size(); start += kIdsPerReadBack) {
    if (!OMBRIX_TRY(go_on())) return false;
    const std::span<const int64_t> chunk = ids.subspan(start, std::min(kIdsPerReadBack, ids.size() - start));
    const size_t places = *std::ranges::find_if(kPlaceCounts, [&](size_t count) { return count >= chunk.size(); });
    auto statement = OMBRIX_TRY(db.prepare_cached(chunk_sql(select, places)));
    for (size_t i = 0; i < places; ++i) {
      const int place = static_cast<int>(i + 1);
      OMBRIX_TRY(i < chunk.size() ? statement.bind(place, chunk[i]) : statement.bind(place, nullptr));
    }
    while (OMBRIX_TRY(statement.step())) OMBRIX_TRY(row(statement));
  }
  return true;
}

}  // namespace ombrix_memory::search
