#include "ombrix_memory/atomic_scope.h"

#include <string>

namespace ombrix_memory::atomic_scope {

std::atomic<uint64_t> NEXT_SCOPE{1};

std::expected<AtomicTransaction, sqlite::SqliteError> transaction_with_behavior(sqlite::Connection& connection,
                                                                               Behavior behavior) {
  if (connection.is_autocommit()) return sqlite::Transaction::begin(connection, behavior);
  return sqlite::Transaction::savepoint(connection, "ombrix_storage_" + std::to_string(NEXT_SCOPE.fetch_add(1)));
}

}  // namespace ombrix_memory::atomic_scope
