#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/daemon/locked_connection.h"

namespace ombrix_core::daemon::db {

// Tells the context assembly when its snapshot of people, projects,
// commitments and open loops went stale: a write generation raised after a
// committed change to one of the tables the snapshot depends on. Changes are
// seen through an update hook on the handle's main connection only; other
// processes and connections are caught by the snapshot's age instead.
class FusionRowsCache {
 public:
  // Installs the change hook on `main` (replacing any earlier hook).
  explicit FusionRowsCache(const std::shared_ptr<LockedConnection>& main);

  uint64_t generation() const { return generation_.load(); }
  // A wipe marks the snapshot stale directly.
  void mark_dirty() { dirty_->store(true); }
  bool watches(const LockedConnection* connection) const { return connection == watched_; }

  // Called as an operation lets go of the watched connection, still holding
  // its lock, so the next holder already sees the new generation.
  void publish(ombrix_memory::sqlite::Connection& connection);

 private:
  const LockedConnection* watched_;  // identity only
  std::shared_ptr<std::atomic<bool>> dirty_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<uint64_t> generation_{0};
};

// True for a connection hold the watched connection must report: 150 ms or more.
bool is_slow_hold(std::chrono::nanoseconds held);

// Wraps every operation's lock of a handle's connection: on release it reports
// a slow hold of the watched connection and publishes the cache's changes.
class FusionConnGuard {
 public:
  FusionConnGuard(std::string_view operation, LockedConnection::Guard& guard, FusionRowsCache* cache,
                  const ombrix_base::MonotonicClock& clock);
  FusionConnGuard(const FusionConnGuard&) = delete;
  FusionConnGuard& operator=(const FusionConnGuard&) = delete;
  ~FusionConnGuard();

 private:
  std::string_view operation_;
  LockedConnection::Guard& guard_;
  FusionRowsCache* cache_;  // null unless the guard holds the watched connection
  const ombrix_base::MonotonicClock& clock_;
  std::chrono::nanoseconds start_;
};

}  // namespace ombrix_core::daemon::db
