#include "ombrix_memory/cold.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "ombrix_base/try.h"
#include "ombrix_memory/atomic_scope.h"
#include "ombrix_memory/vector.h"

namespace ombrix_memory::cold {
namespace {

struct Quantized {
  float scale = 0.0f;
  std::vector<uint8_t> codes;  // two's-complement bytes, each in -127..127
};

Quantized quantize(const std::vector<float>& vector) {
  float largest = 0.0f;
  for (const float element : vector) {
    if (!std::isnan(element)) largest = std::max(largest, std::fabs(element));
  }
  Quantized quantized{0.0f, std::vector<uint8_t>(vector.size(), 0)};
  if (largest == 0.0f || !std::isfinite(largest)) return quantized;
  quantized.scale = largest / 127.0f;
  for (size_t i = 0; i < vector.size(); ++i) {
    if (std::isnan(vector[i])) continue;
    // std::round takes halves away from zero; the clamp catches a quotient
    // that single-precision division puts a hair past 127.
    const float code = std::clamp(std::round(vector[i] / quantized.scale), -127.0f, 127.0f);
    quantized.codes[i] = static_cast<uint8_t>(static_cast<int8_t>(code));
  }
  return quantized;
}

}  // namespace

std::expected<size_t, sqlite::SqliteError> demote_older_than(sqlite::Connection& connection, int64_t cutoff_ms) {
  // Warm rows drive the join (CROSS JOIN fixes the order), so the work is
  // bounded by the warm layer rather than by every old event in the log.
  // The list is read whole first: the demotions below delete from event_vec.
  auto candidates = OMBRIX_TRY(connection.query_rows(
      "SELECT e.id, e.ts FROM event_vec v CROSS JOIN event_log e ON e.id = v.rowid WHERE e.ts < ?1 ORDER BY e.id",
      [](const sqlite::Statement& row) -> std::expected<std::pair<int64_t, int64_t>, sqlite::SqliteError> {
        const int64_t id = OMBRIX_TRY(row.column_int64(0));
        const int64_t ts = OMBRIX_TRY(row.column_int64(1));
        return std::pair{id, ts};
      },
      cutoff_ms));
  size_t demoted = 0;
  for (const auto& [id, ts] : candidates) {
    if (OMBRIX_TRY(demote(connection, id, ts))) ++demoted;
  }
  return demoted;
}

std::expected<bool, sqlite::SqliteError> demote(sqlite::Connection& connection, int64_t event_id, int64_t ts) {
  const auto warm = vector::get(connection, event_id);
  if (!warm || warm->empty()) return false;
  const Quantized quantized = quantize(*warm);
  auto scope = OMBRIX_TRY(atomic_scope::transaction_with_behavior(connection, atomic_scope::Behavior::Immediate));
  OMBRIX_TRY(connection.execute_cached(
      "INSERT OR REPLACE INTO cold_embeddings (event_id, partition, scale, dim, codes) VALUES (?1, ?2, ?3, ?4, ?5)",
      event_id, partition_of(ts), static_cast<double>(quantized.scale), static_cast<int64_t>(warm->size()),
      sqlite::Blob(quantized.codes)));
  OMBRIX_TRY(connection.execute_cached("DELETE FROM event_vec WHERE rowid = ?1", event_id));
  OMBRIX_TRY(std::move(scope).commit());
  return true;
}

}  // namespace ombrix_memory::cold
