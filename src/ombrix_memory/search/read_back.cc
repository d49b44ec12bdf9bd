#include "ombrix_memory/search/read_back.h"

#include <algorithm>
#include <string>

#include "ombrix_base/try.h"

namespace ombrix_memory::search {

std::expected<bool, sqlite::SqliteError> read_back(
    sqlite::Connection& db, std::string_view select, std::span<const int64_t> ids,
    ombrix_base::FunctionRef<std::expected<bool, sqlite::SqliteError>()> go_on,
    ombrix_base::FunctionRef<std::expected<void, sqlite::SqliteError>(const sqlite::Statement&)> row) {
  if (ids.empty()) return true;
  // Always kIdsPerReadBack places, a short chunk padding with NULL (which no
  // id equals), so the text and its prepared statement stay the same: a text
  // per chunk size would be prepared anew for most searches and crowd the
  // connection's cache.
  std::string sql(select);
  sql += " (?";
  for (size_t i = 1; i < kIdsPerReadBack; ++i) sql += ",?";
  sql += ")";
  auto statement = OMBRIX_TRY(db.prepare_cached(sql));
  for (size_t start = 0; start < ids.size(); start += kIdsPerReadBack) {
    if (!OMBRIX_TRY(go_on())) return false;
    const std::span<const int64_t> chunk = ids.subspan(start, std::min(kIdsPerReadBack, ids.size() - start));
    statement.reset();
    for (size_t i = 0; i < kIdsPerReadBack; ++i) {
      const int place = static_cast<int>(i + 1);
      OMBRIX_TRY(i < chunk.size() ? statement.bind(place, chunk[i]) : statement.bind(place, nullptr));
    }
    while (OMBRIX_TRY(statement.step())) OMBRIX_TRY(row(statement));
  }
  return true;
}

}  // namespace ombrix_memory::search
