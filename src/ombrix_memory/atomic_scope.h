#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::atomic_scope {

enum class Behavior { Deferred, Immediate, Exclusive };

// Source of savepoint numbers for the whole process; the first scope gets 1.
extern std::atomic<uint64_t> NEXT_SCOPE;

// A unit of writes that lands together whether or not the caller already has a
// transaction open: at top level it is a transaction of its own, inside an open
// one it is a uniquely named savepoint. Committing hands its changes to the
// enclosing work; destroying it uncommitted undoes exactly its own changes.
class AtomicTransaction {
 public:
  AtomicTransaction(AtomicTransaction&& other) noexcept;
  AtomicTransaction& operator=(AtomicTransaction&&) = delete;
  AtomicTransaction(const AtomicTransaction&) = delete;
  AtomicTransaction& operator=(const AtomicTransaction&) = delete;
  ~AtomicTransaction();

  sqlite::Connection& connection() { return *connection_; }
  bool is_savepoint() const { return !savepoint_.empty(); }
  const std::string& savepoint_name() const { return savepoint_; }

  // Ends the scope. A failed COMMIT leaves no transaction open; a failed RELEASE
  // rolls the savepoint back. Either way the scope is over.
  std::expected<void, sqlite::SqliteError> commit() &&;

 private:
  friend std::expected<AtomicTransaction, sqlite::SqliteError> transaction_with_behavior(
      sqlite::Connection& connection, Behavior behavior);
  AtomicTransaction(sqlite::Connection& connection, std::string savepoint)
      : connection_(&connection), savepoint_(std::move(savepoint)) {}
  void roll_back();

  sqlite::Connection* connection_;  // null once the scope has ended
  std::string savepoint_;           // empty for a top-level scope
};

// Opens a scope on `connection`. The behaviour picks the BEGIN form at top level
// and is ignored inside an open transaction.
std::expected<AtomicTransaction, sqlite::SqliteError> transaction_with_behavior(sqlite::Connection& connection,
                                                                               Behavior behavior);

}  // namespace ombrix_memory::atomic_scope
