#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/vector.h"

// Vectors for tests and benchmarks of the warm and cold layers. Free of
// GoogleTest, so the benchmarks can use it too.
namespace ombrix_memory::testing {

inline constexpr size_t kDimensions = 384;

inline std::vector<float> normalized(std::vector<float> vector) {
  double norm = 0.0;
  for (const float element : vector) norm += static_cast<double>(element) * element;
  const auto inverse = static_cast<float>(1.0 / std::sqrt(norm));
  for (float& element : vector) element *= inverse;
  return vector;
}

// A vector of unit length in a direction drawn from `seed`, as embedding
// models hand out; the same seed always gives the same vector.
inline std::vector<float> unit_vector(uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<float> normal;
  std::vector<float> vector(kDimensions);
  for (float& element : vector) element = normal(random);
  return normalized(std::move(vector));
}

// `base` turned a little towards a random direction: `amount` 0.1 leaves it
// at a distance of about 0.1 from `base`. Unit length again.
inline std::vector<float> nudged(std::span<const float> base, uint64_t seed, float amount) {
  const std::vector<float> direction = unit_vector(seed);
  std::vector<float> vector(base.begin(), base.end());
  for (size_t i = 0; i < vector.size(); ++i) vector[i] += amount * direction[i];
  return normalized(std::move(vector));
}

// An event at `ts` with nothing but what the log requires; answers its id.
inline std::expected<int64_t, sqlite::SqliteError> insert_event(sqlite::Connection& db, int64_t ts) {
  OMBRIX_TRY(db.execute_cached(
      "INSERT INTO event_log (ts, source, kind, content, content_hash, last_seen_at) "
      "VALUES (?1, 'capture', 'text', 'event', '0000000000000000', ?1)",
      ts));
  return db.last_insert_rowid();
}

inline std::expected<void, sqlite::SqliteError> insert_warm(sqlite::Connection& db, int64_t event_id,
                                                           std::span<const float> vector) {
  OMBRIX_TRY(db.execute_cached("INSERT INTO event_vec (rowid, embedding) VALUES (?1, ?2)", event_id,
                               sqlite::Blob(vector::to_blob(vector))));
  return {};
}

struct ColdHit {
  int64_t event_id;
  float score;
};

// The `k` cold vectors scoring highest against `query`, best first (ties by
// ascending id), scanning one partition or all of them. A vector scores its
// scale times the sum of query[i] * code[i], taken in single precision
// straight from the codes; vectors of another length are passed over. For
// unit-length vectors this ranks as the warm layer's Euclidean distance does.
inline std::expected<std::vector<ColdHit>, sqlite::SqliteError> cold_nearest(sqlite::Connection& db,
                                                                            std::span<const float> query, size_t k,
                                                                            std::optional<int64_t> partition) {
  auto rows = OMBRIX_TRY(partition ? db.prepare("SELECT event_id, scale, codes FROM cold_embeddings "
                                                 "WHERE partition = ?1 ORDER BY event_id")
                                    : db.prepare("SELECT event_id, scale, codes FROM cold_embeddings ORDER BY event_id"));
  if (partition) OMBRIX_TRY(rows.bind(1, *partition));
  const auto better = [](const ColdHit& a, const ColdHit& b) {
    return a.score != b.score ? a.score > b.score : a.event_id < b.event_id;
  };
  std::vector<ColdHit> best;  // a heap whose top is the weakest hit kept
  while (OMBRIX_TRY(rows.step())) {
    const std::vector<uint8_t> codes = OMBRIX_TRY(rows.column_blob(2));
    if (codes.size() != query.size()) continue;
    float sum = 0.0f;
    for (size_t i = 0; i < codes.size(); ++i) sum += query[i] * static_cast<float>(static_cast<int8_t>(codes[i]));
    best.push_back({OMBRIX_TRY(rows.column_int64(0)), static_cast<float>(OMBRIX_TRY(rows.column_double(1))) * sum});
    std::ranges::push_heap(best, better);
    if (best.size() > k) {
      std::ranges::pop_heap(best, better);
      best.pop_back();
    }
  }
  std::ranges::sort(best, better);
  return best;
}

}  // namespace ombrix_memory::testing
