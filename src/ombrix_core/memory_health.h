#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ombrix_memory/fault_class.h"

namespace ombrix_core::memory_health {

using ombrix_memory::FaultClass;

// What a failed memory operation hands its caller: nothing more. The detail
// went to the log and the fault record, which callers must not depend on.
struct MemoryFault {
  bool operator==(const MemoryFault&) const = default;
};

enum class FaultKind : uint8_t { None = 0, Lock = 1, Failed = 2 };

// The fault record of one database handle, shared by all its clones. Advisory:
// fields are written without a lock, so a reader may see them from different notes.
class MemoryHealth {
 public:
  explicit MemoryHealth(std::function<int64_t()> clock) : clock_(std::move(clock)) {}

  // Counts and logs a fault of `operation`. `failed` is false only for a
  // poisoned lock. The log line carries the operation and the class, nothing
  // else. Whether the fault means writes fail is the caller's to say, with
  // mark_writes_failing: only the handle knows which connection failed.
  void note_fault(std::string_view operation, bool failed, FaultClass fault);
  // Writes to the memory fail (a full disk, a read-only file) until a write is seen to get through.
  void mark_writes_failing() { writes_failing_.store(true, std::memory_order_relaxed); }
  // After a successful operation: writes only when a fault kind is set, so
  // healthy operations do not touch the shared record.
  void clear_fault_kind();
  // After a write that was seen to change rows while writes were failing.
  void clear_writes_failing();

  uint64_t faults_total() const { return faults_total_.load(); }
  int64_t last_fault_at_ms() const { return last_fault_at_ms_.load(std::memory_order_relaxed); }
  FaultKind last_fault_kind() const { return last_fault_kind_.load(std::memory_order_relaxed); }
  bool writes_failing() const { return writes_failing_.load(std::memory_order_relaxed); }

 private:
  std::function<int64_t()> clock_;
  std::atomic<uint64_t> faults_total_{0};
  std::atomic<int64_t> last_fault_at_ms_{0};
  std::atomic<FaultKind> last_fault_kind_{FaultKind::None};
  std::atomic<bool> writes_failing_{false};
};

// The line a fault note writes: "[memory] <operation> failed: <class>".
std::string fault_line(std::string_view operation, FaultClass fault);

}  // namespace ombrix_core::memory_health
