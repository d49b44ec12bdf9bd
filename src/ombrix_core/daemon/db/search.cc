#include "ombrix_core/daemon/db/search.h"

#include <chrono>

#include "ombrix_core/daemon/db.h"

namespace ombrix_core::daemon::db::search {

std::expected<ombrix_memory::search::grams::GramMaintenance, memory_health::MemoryFault> gram_index_step(const Db& db) {
  return db.with_conn("search.gram_index", [&](ombrix_memory::sqlite::Connection& connection) {
    return ombrix_memory::search::grams::maintain_gram_index(connection, db.monotonic_clock(),
                                                             std::chrono::milliseconds(150));
  });
}

}  // namespace ombrix_core::daemon::db::search
