#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db {

// One SQLite connection behind its own lock. The lock is not re-entrant: an
// operation must never start another operation on the connection it holds
// (debug builds abort when it tries, instead of waiting for itself forever).
// An exception that unwinds out of an operation poisons the lock for good: the
// connection stays usable, and every later operation notes it.
class LockedConnection {
 public:
  explicit LockedConnection(ombrix_memory::sqlite::Connection connection) : connection_(std::move(connection)) {}
  LockedConnection(const LockedConnection&) = delete;
  LockedConnection& operator=(const LockedConnection&) = delete;

  class Guard {
   public:
    Guard(Guard&& other) noexcept;
    Guard& operator=(Guard&&) = delete;
    ~Guard();
    ombrix_memory::sqlite::Connection& connection() { return owner_->connection_; }
    // Whether the lock had been poisoned before this guard took it.
    bool was_poisoned() const { return was_poisoned_; }

   private:
    friend class LockedConnection;
    explicit Guard(LockedConnection& owner);
    LockedConnection* owner_;
    std::unique_lock<std::mutex> lock_;
    bool was_poisoned_;
    int uncaught_at_entry_;
  };

  Guard lock() { return Guard(*this); }

 private:
  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
#ifndef NDEBUG
  std::atomic<std::thread::id> holder_{};
#endif
  ombrix_memory::sqlite::Connection connection_;
};

// True for a wait the main thread must report: 250 ms or more.
bool is_slow_wait(std::chrono::nanoseconds wait);

// True on the process's main thread (the thread that initialised the program).
bool on_main_thread();

// Locks `connection` for `operation`. Measures the wait when the caller asks
// for it (`wait_out`) or on the main thread, where a slow wait is logged with
// the operation's name; waits of worker threads are never logged.
LockedConnection::Guard lock_connection(LockedConnection& connection, std::string_view operation,
                                        std::chrono::nanoseconds* wait_out = nullptr);

}  // namespace ombrix_core::daemon::db
