#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The cold layer: event vectors that left the warm window, kept in
// `cold_embeddings` as one signed 8-bit code per element and one scale per
// vector (code times scale approximates the element), filed by 30-day partition.
namespace ombrix_memory::cold {

inline constexpr int64_t kPartitionMs = 2'592'000'000;

// The partition of an event time: whole 30-day periods since the epoch,
// rounded down, so times before the epoch fall into negative partitions.
constexpr int64_t partition_of(int64_t ts) {
  const int64_t quotient = ts / kPartitionMs;
  return ts % kPartitionMs < 0 ? quotient - 1 : quotient;
}

// Demotes every event captured before `cutoff_ms` that still has a warm
// vector, in ascending id order; answers how many were demoted. Stops at the
// first database error: whether the demotions before it stay is up to the
// caller's transaction.
std::expected<size_t, sqlite::SqliteError> demote_older_than(sqlite::Connection& connection, int64_t cutoff_ms);

// Moves one event's warm vector to the cold layer (replacing any cold row it
// has) and deletes the warm row, both or neither. False, with nothing written,
// when the event has no warm vector or an empty one. A vector whose largest
// magnitude is 0 or infinite gets scale 0 and all codes 0; a NaN element gets code 0.
std::expected<bool, sqlite::SqliteError> demote(sqlite::Connection& connection, int64_t event_id, int64_t ts);

}  // namespace ombrix_memory::cold
