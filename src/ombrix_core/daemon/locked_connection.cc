#include "ombrix_core/daemon/locked_connection.h"

#include <cstdlib>
#include <exception>
#include <string>

#include "ombrix_core/log.h"

namespace ombrix_core::daemon::db {
namespace {

// Static initialisation of the program runs on its main thread.
const std::thread::id kMainThread = std::this_thread::get_id();

}  // namespace

LockedConnection::Guard::Guard(LockedConnection& owner)
    : owner_(&owner), uncaught_at_entry_(std::uncaught_exceptions()) {
#ifndef NDEBUG
  if (owner.holder_.load() == std::this_thread::get_id()) {
    // Waiting here would deadlock: the operation holding the lock is our own caller.
    std::abort();
  }
#endif
  lock_ = std::unique_lock<std::mutex>(owner.mutex_);
#ifndef NDEBUG
  owner.holder_.store(std::this_thread::get_id());
#endif
  was_poisoned_ = owner.poisoned_;
}

LockedConnection::Guard::Guard(Guard&& other) noexcept
    : owner_(other.owner_), lock_(std::move(other.lock_)), was_poisoned_(other.was_poisoned_),
      uncaught_at_entry_(other.uncaught_at_entry_) {}

LockedConnection::Guard::~Guard() {
  if (!lock_.owns_lock()) return;
  if (std::uncaught_exceptions() > uncaught_at_entry_) owner_->poisoned_ = true;
#ifndef NDEBUG
  owner_->holder_.store(std::thread::id());
#endif
}

bool is_slow_wait(std::chrono::nanoseconds wait) { return wait >= std::chrono::milliseconds(250); }

bool on_main_thread() { return std::this_thread::get_id() == kMainThread; }

LockedConnection::Guard lock_connection(LockedConnection& connection, std::string_view operation,
                                        std::chrono::nanoseconds* wait_out) {
  const bool main = on_main_thread();
  if (wait_out == nullptr && !main) return connection.lock();
  const auto start = std::chrono::steady_clock::now();
  LockedConnection::Guard guard = connection.lock();
  const auto wait = std::max(std::chrono::steady_clock::now() - start, std::chrono::steady_clock::duration::zero());
  if (wait_out != nullptr) *wait_out = wait;
  if (main && is_slow_wait(wait)) {
    log::line("[memory] slow_wait op=" + std::string(operation) +
              " waited_ms=" + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) +
              " main=true");
  }
  return guard;
}

}  // namespace ombrix_core::daemon::db
