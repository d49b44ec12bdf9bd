#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "ombrix_core/daemon/guarded.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_core/memory_health.h"
#include "ombrix_memory/hot/layer.h"

namespace ombrix_core::daemon::db {

// Readers decide on this alone: only Ready means the layer may be read.
enum class HotState : uint8_t { Cold = 0, Rebuilding = 1, Ready = 2, Failed = 3 };
HotState hot_state_from_byte(uint8_t value);  // 4 and above read as Cold

struct HotStatus {
  std::optional<int64_t> started_at_ms;
  std::optional<int64_t> finished_at_ms;
  uint64_t rebuild_ms = 0;
  uint64_t bytes = 0;
  uint64_t events = 0;
  uint64_t evicted = 0;
  HotState state = HotState::Cold;
  bool operator==(const HotStatus&) const = default;
};

// The layer, its status and the hot state, shared by every clone of a handle.
struct HotShared {
  HotShared();
  Guarded<ombrix_memory::hot::HotLayer> layer;
  Guarded<HotStatus> status;
  std::atomic<uint8_t> state{static_cast<uint8_t>(HotState::Cold)};

  HotState current_state() const { return hot_state_from_byte(state.load(std::memory_order_acquire)); }
  void publish_state(HotState value) { state.store(static_cast<uint8_t>(value), std::memory_order_release); }
};

// What the rebuild thread reaches the handle's parts through; weak, so that
// dropping every clone of the handle ends its work.
struct HotRebuilder {
  std::weak_ptr<LockedConnection> connection;
  std::weak_ptr<const std::function<int64_t()>> clock;
  std::weak_ptr<HotShared> hot;
  std::weak_ptr<memory_health::MemoryHealth> health;
};

// Owns the background rebuild of the hot layer: at most one thread per
// handle, one more attempt however many requests arrive while it runs, and a
// bounded wait for it when the last handle goes away.
class HotTaskOwner {
 public:
  static constexpr std::chrono::seconds kAttemptBudget{10};

  explicit HotTaskOwner(ombrix_memory::sqlite::Connection::InterruptHandle interrupt) : interrupt_(interrupt) {}
  HotTaskOwner(const HotTaskOwner&) = delete;
  HotTaskOwner& operator=(const HotTaskOwner&) = delete;
  ~HotTaskOwner();

  // Starts the thread unless one is running; a running one is asked for one more attempt instead.
  void start(HotRebuilder rebuilder);
  bool activated() const { return activated_.load(); }
  void request_again() { flags_->again.store(true); }

  // What the owner and its thread share; the thread may outlive a detaching owner.
  struct Flags {
    std::atomic<bool> stop{false};
    std::atomic<bool> again{false};
    std::mutex interruptible_mutex;  // makes "still holding the connection" and "interrupt it" exclusive
    bool interruptible = false;
    std::mutex running_mutex;
    bool running = false;
  };

 private:
  struct Run {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
    std::chrono::steady_clock::time_point deadline;
  };

  ombrix_memory::sqlite::Connection::InterruptHandle interrupt_;
  std::shared_ptr<Flags> flags_ = std::make_shared<Flags>();
  std::atomic<bool> activated_{false};
  std::mutex current_run_mutex_;
  std::optional<Run> current_run_;
};

// The layer's three counts as the status shows them.
struct HotCounts {
  uint64_t bytes = 0;  // recounted size plus the candidate reserve, saturating
  uint64_t events = 0;
  uint64_t evicted = 0;
};
HotCounts hot_counts(const ombrix_memory::hot::HotLayer& layer);

// The fault note of the rebuild thread, which holds no handle. Never marks writes as failing.
void note_hot_rebuild_fault(memory_health::MemoryHealth& health, std::string_view operation, bool failed,
                            std::string_view error);

}  // namespace ombrix_core::daemon::db
