#include "ombrix_core/memory_health.h"

#include "ombrix_core/log.h"

namespace ombrix_core::memory_health {

void MemoryHealth::note_fault(std::string_view operation, bool failed, std::string_view fault_class,
                              WritesFlag writes_flag) {
  // A full disk or a read-only file fails every later write too, until a write gets through.
  if (writes_flag == WritesFlag::FromClass && (fault_class == "disk_full" || fault_class == "read_only")) {
    writes_failing_.store(true, std::memory_order_relaxed);
  }
  last_fault_kind_.store(failed ? FaultKind::Failed : FaultKind::Lock, std::memory_order_relaxed);
  faults_total_.fetch_add(1);
  last_fault_at_ms_.store(clock_(), std::memory_order_relaxed);
  log::line(fault_line(operation, fault_class));
}

void MemoryHealth::clear_fault_kind() {
  if (last_fault_kind_.load(std::memory_order_relaxed) != FaultKind::None) {
    last_fault_kind_.store(FaultKind::None, std::memory_order_relaxed);
  }
}

void MemoryHealth::clear_writes_failing() {
  last_fault_kind_.store(FaultKind::None, std::memory_order_relaxed);
  writes_failing_.store(false, std::memory_order_relaxed);
}

std::string fault_line(std::string_view operation, std::string_view fault_class) {
  std::string line = "[memory] ";
  line += operation;
  line += " failed: ";
  line += fault_class;
  return line;
}

}  // namespace ombrix_core::memory_health
