#include "ombrix_memory/atomic_scope.h"

#include <utility>

namespace ombrix_memory::atomic_scope {

std::atomic<uint64_t> NEXT_SCOPE{1};

namespace {

std::string_view begin_statement(Behavior behavior) {
  switch (behavior) {
    case Behavior::Immediate: return "BEGIN IMMEDIATE";
    case Behavior::Exclusive: return "BEGIN EXCLUSIVE";
    case Behavior::Deferred: break;
  }
  return "BEGIN DEFERRED";
}

}  // namespace

std::expected<AtomicTransaction, sqlite::SqliteError> transaction_with_behavior(sqlite::Connection& connection,
                                                                               Behavior behavior) {
  if (connection.is_autocommit()) {
    if (auto begun = connection.execute_batch(begin_statement(behavior)); !begun) {
      return std::unexpected(begun.error());
    }
    return AtomicTransaction(connection, {});
  }
  std::string name = "ombrix_storage_" + std::to_string(NEXT_SCOPE.fetch_add(1));
  if (auto opened = connection.execute_batch("SAVEPOINT " + name); !opened) return std::unexpected(opened.error());
  return AtomicTransaction(connection, std::move(name));
}

AtomicTransaction::AtomicTransaction(AtomicTransaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)), savepoint_(std::move(other.savepoint_)) {}

AtomicTransaction::~AtomicTransaction() { roll_back(); }

void AtomicTransaction::roll_back() {
  sqlite::Connection* connection = std::exchange(connection_, nullptr);
  if (connection == nullptr) return;
  if (is_savepoint()) {
    (void)connection->execute_batch("ROLLBACK TO SAVEPOINT " + savepoint_ + "; RELEASE SAVEPOINT " + savepoint_);
  } else if (!connection->is_autocommit()) {
    // SQLite may already have rolled back by itself (after a full disk, say); then there is nothing to undo.
    (void)connection->execute_batch("ROLLBACK");
  }
}

std::expected<void, sqlite::SqliteError> AtomicTransaction::commit() && {
  std::expected<void, sqlite::SqliteError> outcome =
      connection_->execute_batch(is_savepoint() ? "RELEASE SAVEPOINT " + savepoint_ : std::string("COMMIT"));
  if (outcome) {
    connection_ = nullptr;
  } else {
    roll_back();
  }
  return outcome;
}

}  // namespace ombrix_memory::atomic_scope
