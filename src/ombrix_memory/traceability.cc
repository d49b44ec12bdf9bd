#include "ombrix_memory/traceability.h"

#include "ombrix_base/try.h"

namespace ombrix_memory::traceability {

std::expected<void, sqlite::SqliteError> insert(sqlite::Connection& connection, const TraceRow& row) {
  OMBRIX_TRY(connection.execute(
      "INSERT INTO traceability_log (ts, route, purpose, destination, chunk_bytes, chunk_xxh64, third_party, kind, "
      "url) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      row.ts, row.route, row.purpose, row.destination, row.chunk_bytes, row.chunk_xxh64,
      static_cast<int64_t>(row.third_party ? 1 : 0), row.kind, row.url));
  return {};
}

}  // namespace ombrix_memory::traceability
