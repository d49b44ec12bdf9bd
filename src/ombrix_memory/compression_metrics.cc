#include "ombrix_memory/compression_metrics.h"

#include "ombrix_base/try.h"

namespace ombrix_memory::compression_metrics {

std::expected<int64_t, sqlite::SqliteError> insert(sqlite::Connection& connection, const MetricRow& row) {
  OMBRIX_TRY(connection.execute_cached(
      "INSERT INTO compression_metrics (ts, query_hash, path, pre_tokens, post_tokens, compress_ms, assemble_ms) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      row.ts, row.query_hash, row.path, row.pre_tokens, row.post_tokens, row.compress_ms, row.assemble_ms));
  return connection.last_insert_rowid();
}

}  // namespace ombrix_memory::compression_metrics
