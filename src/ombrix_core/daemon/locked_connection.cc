#include "ombrix_core/daemon/locked_connection.h"

#include <string>
#include <thread>

#include "ombrix_base/sync_point.h"
#include "ombrix_core/log.h"

namespace ombrix_core::daemon::db {
namespace {

// Static initialisation of the program runs on its main thread.
const std::thread::id kMainThread = std::this_thread::get_id();

}  // namespace

bool is_slow_wait(std::chrono::nanoseconds wait) { return wait >= std::chrono::milliseconds(250); }

bool on_main_thread() { return std::this_thread::get_id() == kMainThread; }

LockedConnection::Guard lock_connection(LockedConnection& connection, std::string_view operation,
                                        std::chrono::nanoseconds* wait_out, const ombrix_base::MonotonicClock& clock) {
  const bool main = on_main_thread();
  if (wait_out == nullptr && !main) {
    OMBRIX_SYNC_POINT("db.lock_connection:waiting");
    return connection.lock();
  }
  const auto start = clock.now();
  OMBRIX_SYNC_POINT("db.lock_connection:waiting");
  LockedConnection::Guard guard = connection.lock();
  const auto wait = std::max(clock.now() - start, std::chrono::nanoseconds::zero());
  if (wait_out != nullptr) *wait_out = wait;
  if (main && is_slow_wait(wait)) {
    log::line("[memory] slow_wait op=" + std::string(operation) +
              " waited_ms=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) +
              " main=true");
  }
  return guard;
}

}  // namespace ombrix_core::daemon::db
