#include "ombrix_memory/dream_cycles.h"

#include "ombrix_base/try.h"

namespace ombrix_memory::dream_cycles {

std::expected<bool, sqlite::SqliteError> owns_live_run(sqlite::Connection& connection, std::string_view cycle_id,
                                                      std::string_view run_owner, int64_t run_generation,
                                                      int64_t now_ms) {
  return connection.query_row(
      "SELECT EXISTS (SELECT 1 FROM dream_cycles WHERE cycle_id = ?1 AND status IN ('running', 'failed') "
      "AND run_owner = ?2 AND run_generation = ?3 AND run_lease_until > ?4)",
      [](const sqlite::Statement& row) -> std::expected<bool, sqlite::SqliteError> {
        auto exists = OMBRIX_TRY(row.column_int64(0));
        return exists != 0;
      },
      cycle_id, run_owner, run_generation, now_ms);
}

}  // namespace ombrix_memory::dream_cycles
