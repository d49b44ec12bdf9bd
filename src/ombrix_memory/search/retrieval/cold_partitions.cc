#include "ombrix_memory/search/retrieval/cold_partitions.h"

#include <algorithm>
#include <compare>
#include <limits>

#include "ombrix_base/try.h"
#include "ombrix_memory/cold.h"

namespace ombrix_memory::search::retrieval {
namespace {

struct PartitionRange {
  int64_t first;
  int64_t last;
};

// The partitions of [start_ms, end_ms): the end is exclusive, so its last
// millisecond decides the last partition.
PartitionRange partitions_of(int64_t start_ms, int64_t end_ms) {
  const int64_t last_ms = end_ms == std::numeric_limits<int64_t>::min() ? end_ms : end_ms - 1;
  return {cold::partition_of(start_ms), cold::partition_of(last_ms)};
}

// Best first: score descending by the total order of floats, then event id ascending.
bool better(const ColdHit& a, const ColdHit& b) {
  if (const auto order = std::strong_order(a.score, b.score); order != 0) return order > 0;
  return a.event_id < b.event_id;
}

float score_codes(std::span<const float> embedding, std::span<const uint8_t> codes, float scale) {
  float sum = 0.0f;
  for (size_t i = 0; i < codes.size(); ++i) sum += embedding[i] * static_cast<float>(static_cast<int8_t>(codes[i]));
  return scale * sum;
}

}  // namespace

std::expected<ColdResult, sqlite::SqliteError> search_cold_partitions(sqlite::Connection& connection,
                                                                      std::span<const float> embedding,
                                                                      int64_t start_ms, int64_t end_ms,
                                                                      size_t max_partitions, size_t limit) {
  ColdResult result;
  if (limit == 0 || embedding.empty() || max_partitions == 0 || start_ms > end_ms) return result;
  const PartitionRange range = partitions_of(start_ms, end_ms);

  const std::vector<int64_t> partitions = OMBRIX_TRY(connection.query_rows_cached(
      "SELECT DISTINCT c.partition FROM cold_embeddings c\n"
      "             INNER JOIN event_log e ON e.id = c.event_id\n"
      "             WHERE c.partition BETWEEN ?1 AND ?2 AND e.ts >= ?3 AND e.ts < ?4\n"
      "             ORDER BY c.partition DESC LIMIT CAST(?5 AS INTEGER)",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, range.first, range.last, start_ms, end_ms,
      static_cast<int64_t>(std::min<size_t>(max_partitions, std::numeric_limits<int64_t>::max()))));
  result.cold_partitions_visited = partitions.size();

  std::vector<ColdHit> kept;  // a heap whose front is the weakest hit kept
  for (const int64_t partition : partitions) {
    auto rows = OMBRIX_TRY(connection.prepare_cached(
        "SELECT c.event_id, c.scale, c.codes FROM cold_embeddings c\n"
        "         INNER JOIN event_log e ON e.id = c.event_id\n"
        "         WHERE c.partition = ?1 AND e.ts >= ?2 AND e.ts < ?3\n"
        "         ORDER BY c.event_id ASC"));
    OMBRIX_TRY(rows.bind_all(partition, start_ms, end_ms));
    while (OMBRIX_TRY(rows.step())) {
      const std::vector<uint8_t> codes = OMBRIX_TRY(rows.column_blob(2));
      ++result.cold_vectors_scanned;
      if (codes.size() != embedding.size()) continue;
      const auto scale = static_cast<float>(OMBRIX_TRY(rows.column_double(1)));
      kept.push_back({OMBRIX_TRY(rows.column_int64(0)), score_codes(embedding, codes, scale)});
      std::ranges::push_heap(kept, better);
      if (kept.size() > limit) {
        std::ranges::pop_heap(kept, better);
        kept.pop_back();
      }
    }
  }
  std::ranges::sort(kept, better);
  for (const ColdHit& hit : kept) result.event_ids.push_back(hit.event_id);
  return result;
}

std::expected<int64_t, sqlite::SqliteError> cold_partition_count_in_range(sqlite::Connection& connection,
                                                                         int64_t start_ms, int64_t end_ms) {
  const PartitionRange range = partitions_of(start_ms, end_ms);
  return connection.query_row_cached(
      "SELECT count(DISTINCT c.partition)\n"
      "         FROM cold_embeddings c\n"
      "         INNER JOIN event_log e ON e.id = c.event_id\n"
      "         WHERE c.partition BETWEEN ?1 AND ?2 AND e.ts >= ?3 AND e.ts < ?4",
      [](const sqlite::Statement& row) { return row.column_int64(0); }, range.first, range.last, start_ms, end_ms);
}

}  // namespace ombrix_memory::search::retrieval
