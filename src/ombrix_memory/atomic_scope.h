#pragma once

#include <atomic>
#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/transaction.h"

namespace ombrix_memory::atomic_scope {

using Behavior = sqlite::TransactionBehavior;

// Source of savepoint numbers for the whole process; the first scope gets 1.
extern std::atomic<uint64_t> NEXT_SCOPE;

// A unit of writes that lands together whether or not the caller already has a
// transaction open: at top level it is a transaction of its own, inside an open
// one it is a uniquely named savepoint. Committing hands its changes to the
// enclosing work; destroying it uncommitted undoes exactly its own changes.
using AtomicTransaction = sqlite::Transaction;

// Opens a scope on `connection`. The behaviour picks the BEGIN form at top level
// and is ignored inside an open transaction.
std::expected<AtomicTransaction, sqlite::SqliteError> transaction_with_behavior(sqlite::Connection& connection,
                                                                               Behavior behavior);

}  // namespace ombrix_memory::atomic_scope
