#include "ombrix_memory/shared_service_rtt.h"

#include <algorithm>

#include "ombrix_base/try.h"

namespace ombrix_memory::shared_service_rtt {

std::expected<void, sqlite::SqliteError> insert(sqlite::Connection& connection, const RttRow& row) {
  const int64_t status = std::min<int64_t>(row.status, 999);
  OMBRIX_TRY(connection.execute("INSERT INTO shared_service_rtt (ts, route, rtt_ms, status) VALUES (?1, ?2, ?3, ?4)",
                                row.ts, row.route, row.rtt_ms, status));
  return {};
}

}  // namespace ombrix_memory::shared_service_rtt
