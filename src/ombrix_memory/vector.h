#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::vector {

// The most neighbours one query asks sqlite-vec for: it fails a query whose k
// is larger, so a larger k is lowered to this rather than passed on.
inline constexpr size_t kMaxNeighbours = 4096;

// One answer of a nearest-neighbour query: the row (an event id in the warm
// layer, a document id among document vectors) and its Euclidean distance to
// the query vector; smaller is closer.
struct VectorHit {
  int64_t rowid;
  float distance;

  friend bool operator==(const VectorHit&, const VectorHit&) = default;
};

// Makes sqlite-vec's `vec0` module available to every connection the process
// opens afterwards. Runs once per process; concurrent first calls wait for the
// one registration. A module that cannot be loaded leaves `vec0` missing, which
// shows up as an error on the first statement that uses it.
void register_extension();

// The stored form of a vector: its elements in order as little-endian IEEE-754
// single-precision values, 4 bytes each, no header.
std::vector<uint8_t> to_blob(std::span<const float> vector);

// The warm vector of an event: the stored blob read back 4 bytes per element,
// a trailing partial element ignored. Nothing when the event has no warm
// vector and also when the table cannot be read, which callers treat alike.
std::optional<std::vector<float>> get(sqlite::Connection& connection, int64_t event_id);

// The k warm vectors nearest to `query`, nearest first; k is lowered to
// kMaxNeighbours. A query of another length than the stored vectors, or with
// an element that is not a finite number, is refused.
std::expected<std::vector<VectorHit>, sqlite::SqliteError> knn_scored(sqlite::Connection& connection,
                                                                      std::span<const float> query, size_t k);

// As knn_scored, among the events captured in [start_ms, end_ms).
std::expected<std::vector<VectorHit>, sqlite::SqliteError> knn_range_scored(sqlite::Connection& connection,
                                                                            std::span<const float> query,
                                                                            int64_t start_ms, int64_t end_ms, size_t k);

}  // namespace ombrix_memory::vector
