#pragma once

#include <expected>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::sqlite {

// How a top-level transaction takes its locks (SQLite's BEGIN forms).
enum class TransactionBehavior { Deferred, Immediate, Exclusive };

// One open transaction or savepoint on a connection: the one way the code
// begins, commits and rolls back. Committing ends it and keeps its changes;
// destroying it while still open undoes exactly its own changes. A failed
// commit rolls back, so either way the unit is over and nothing of it is left
// open. It must not outlive its connection.
class Transaction {
 public:
  // BEGIN in the given form. Fails, as SQLite does, inside an open transaction.
  static std::expected<Transaction, SqliteError> begin(Connection& connection,
                                                       TransactionBehavior behavior = TransactionBehavior::Deferred);
  // SAVEPOINT `name`: a nested unit inside an open transaction, or a deferred
  // transaction of its own at top level. `name` is an identifier of the program's.
  static std::expected<Transaction, SqliteError> savepoint(Connection& connection, std::string name);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  Connection& connection() { return *connection_; }
  bool is_savepoint() const { return !savepoint_.empty(); }
  const std::string& savepoint_name() const { return savepoint_; }

  // COMMIT, or RELEASE for a savepoint.
  std::expected<void, SqliteError> commit() &&;
  // Undoes the unit's changes now. SQLite may already have rolled the whole
  // transaction back by itself (after a full disk, say): then there is
  // nothing left to undo and that is no error.
  std::expected<void, SqliteError> roll_back() &&;

 private:
  Transaction(Connection& connection, std::string savepoint)
      : connection_(&connection), savepoint_(std::move(savepoint)) {}
  std::expected<void, SqliteError> end_by_rolling_back();

  Connection* connection_;  // null once the unit has ended
  std::string savepoint_;   // empty for a top-level transaction
};

}  // namespace ombrix_memory::sqlite
