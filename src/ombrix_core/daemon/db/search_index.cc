#include "ombrix_core/daemon/db/search_index.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db::search_index {

namespace fts_compact = ombrix_memory::maintenance::fts_compact;
using ombrix_memory::sqlite::Connection;

std::expected<TableState, memory_health::MemoryFault> fts_compact_plan(const Db& db, std::string_view table) {
  return db.with_conn("search_index.plan", [&](Connection& connection) { return fts_compact::plan(connection, table); });
}

std::expected<StepOutcome, memory_health::MemoryFault> fts_compact_step(const Db& db, std::string_view table,
                                                                        NextStep mode, uint32_t pages) {
  return db.with_conn("search_index.step", [&](Connection& connection) {
    return fts_compact::merge_step(connection, table, mode, pages);
  });
}

std::expected<int64_t, memory_health::MemoryFault> release_free_pages(const Db& db, int64_t max_pages) {
  return db.with_conn("search_index.release", [&](Connection& connection) {
    return fts_compact::release_free_pages(connection, max_pages);
  });
}

std::expected<DbPages, memory_health::MemoryFault> db_pages(const Db& db) {
  return db.with_conn("search_index.pages", [](Connection& connection) { return fts_compact::db_pages(connection); });
}

}  // namespace ombrix_core::daemon::db::search_index
