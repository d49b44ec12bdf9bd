#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/vector.h"

// The one way the vector queries ask sqlite-vec for neighbours.
namespace ombrix_memory::internal {

// The query as the blob a MATCH takes. A NaN or infinite element is refused:
// every distance to it is NaN or infinite, so sqlite-vec's order would be
// arbitrary and its answer no nearest neighbours at all.
std::expected<std::vector<uint8_t>, sqlite::SqliteError> query_blob(std::span<const float> query);

// Reads (rowid, distance) from every row of a bound nearest-neighbour query.
std::expected<std::vector<vector::VectorHit>, sqlite::SqliteError> read_hits(sqlite::Statement& statement);

// Runs `sql`, a vec0 query with the query vector as ?1, k as ?2 and `filters`
// as the parameters after them. k never goes above vector::kMaxNeighbours.
template <class... Filters>
std::expected<std::vector<vector::VectorHit>, sqlite::SqliteError> nearest(sqlite::Connection& connection,
                                                                           std::string_view sql,
                                                                           std::span<const float> query, size_t k,
                                                                           const Filters&... filters) {
  const std::vector<uint8_t> blob = OMBRIX_TRY(query_blob(query));
  auto statement = OMBRIX_TRY(connection.prepare_cached(sql));
  const auto asked = static_cast<int64_t>(std::min(k, vector::kMaxNeighbours));
  OMBRIX_TRY(statement.bind_all(sqlite::Blob(blob), asked, filters...));
  return read_hits(statement);
}

}  // namespace ombrix_memory::internal
