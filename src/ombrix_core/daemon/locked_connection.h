#pragma once

#include <chrono>
#include <string_view>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/daemon/guarded.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_core::daemon::db {

// One SQLite connection behind its own lock (see Guarded for the lock's rules).
class LockedConnection final : public Guarded<ombrix_memory::sqlite::Connection> {
 public:
  using Guarded::Guarded;
};

// True for a wait the main thread must report: 250 ms or more.
bool is_slow_wait(std::chrono::nanoseconds wait);

// True on the process's main thread (the thread that initialised the program).
bool on_main_thread();

// Locks `connection` for `operation`. Measures the wait on `clock` when the
// caller asks for it (`wait_out`) or on the main thread, where a slow wait is
// logged with the operation's name; waits of worker threads are never logged.
LockedConnection::Guard lock_connection(LockedConnection& connection, std::string_view operation,
                                        std::chrono::nanoseconds* wait_out, const ombrix_base::MonotonicClock& clock);

}  // namespace ombrix_core::daemon::db
