#include "ombrix_memory/shared_service_rtt.h"

#include <algorithm>

#include "ombrix_base/try.h"

namespace ombrix_memory::shared_service_rtt {

std::expected<int64_t, sqlite::SqliteError> insert(sqlite::Connection& connection, const RttRow& row) {
  const int64_t rtt_ms = std::max<int64_t>(row.rtt_ms, 0);
  const int64_t status = std::min<int64_t>(row.status, 999);
  OMBRIX_TRY(
      connection.execute_cached("INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (?1, ?2, ?3, ?4)",
                                row.ts, row.route, rtt_ms, status));
  return connection.last_insert_rowid();
}

}  // namespace ombrix_memory::shared_service_rtt
