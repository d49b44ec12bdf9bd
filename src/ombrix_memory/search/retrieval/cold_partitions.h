#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The cold-partition lane: the events whose quantised vectors score highest
// against a query embedding, scanning the newest 30-day partitions of a range.
namespace ombrix_memory::search::retrieval {

struct ColdHit {
  int64_t event_id = 0;
  float score = 0;
};

struct ColdResult {
  std::vector<int64_t> event_ids = {};  // best first
  size_t cold_partitions_visited = 0;
  size_t cold_vectors_scanned = 0;  // stored vectors read, whatever their length
};

// The `limit` events captured in [start_ms, end_ms) whose cold vectors score
// highest against `embedding` (scale times the dot product with the codes),
// among the newest `max_partitions` partitions holding any such event. A
// vector of another length than the embedding is read but not scored. Best
// first; ties by ascending event id.
std::expected<ColdResult, sqlite::SqliteError> search_cold_partitions(sqlite::Connection& connection,
                                                                      std::span<const float> embedding,
                                                                      int64_t start_ms, int64_t end_ms,
                                                                      size_t max_partitions, size_t limit);

// How many partitions hold a cold vector of an event captured in [start_ms,
// end_ms): what a deep search over that range would have to scan.
std::expected<int64_t, sqlite::SqliteError> cold_partition_count_in_range(sqlite::Connection& connection,
                                                                         int64_t start_ms, int64_t end_ms);

}  // namespace ombrix_memory::search::retrieval
