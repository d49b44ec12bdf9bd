#include "ombrix_memory/llm_usage.h"

#include "ombrix_base/try.h"

namespace ombrix_memory::llm_usage {

std::expected<int64_t, sqlite::SqliteError> insert(sqlite::Connection& connection, const UsageRow& row) {
  OMBRIX_TRY(connection.execute_cached(
      "INSERT INTO llm_usage (ts, route, prompt_id, prompt_version, model, input_tokens, output_tokens, "
      "cache_read_tokens, cache_write_tokens, estimated, first_token_ms, total_ms, outcome) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      row.ts, row.route, row.prompt_id, static_cast<int64_t>(row.prompt_version), row.model, row.input_tokens,
      row.output_tokens, row.cache_read_tokens, row.cache_write_tokens, static_cast<int64_t>(row.estimated ? 1 : 0),
      row.first_token_ms, row.total_ms, row.outcome));
  return connection.last_insert_rowid();
}

}  // namespace ombrix_memory::llm_usage
