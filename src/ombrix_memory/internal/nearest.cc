#include "ombrix_memory/internal/nearest.h"

#include <cmath>

#include "ombrix_memory/sqlite/collect_rows.h"

namespace ombrix_memory::internal {

std::expected<std::vector<uint8_t>, sqlite::SqliteError> query_blob(std::span<const float> query) {
  if (!std::ranges::all_of(query, [](float element) { return std::isfinite(element); })) {
    return std::unexpected(
        sqlite::SqliteError::of(sqlite::SqliteErrorKind::ToSql, "query vector has an element that is not finite"));
  }
  return vector::to_blob(query);
}

std::expected<std::vector<vector::VectorHit>, sqlite::SqliteError> read_hits(sqlite::Statement& statement) {
  return sqlite::collect_rows(statement, [](const sqlite::Statement& row) -> std::expected<vector::VectorHit, sqlite::SqliteError> {
    const int64_t rowid = OMBRIX_TRY(row.column_int64(0));
    const double distance = OMBRIX_TRY(row.column_double(1));
    return vector::VectorHit{rowid, static_cast<float>(distance)};
  });
}

}  // namespace ombrix_memory::internal
