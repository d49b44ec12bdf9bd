#include "ombrix_core/memory_health.h"

#include "ombrix_core/log.h"

namespace ombrix_core::memory_health {

void MemoryHealth::note_fault(std::string_view operation, bool failed, FaultClass fault) {
  last_fault_kind_.store(failed ? FaultKind::Failed : FaultKind::Lock, std::memory_order_relaxed);
  faults_total_.fetch_add(1);
  last_fault_at_ms_.store(clock_(), std::memory_order_relaxed);
  log::line(fault_line(operation, fault));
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

std::string fault_line(std::string_view operation, FaultClass fault) {
  std::string line = "[memory] ";
  line += operation;
  line += " failed: ";
  line += ombrix_memory::fault_class_text(fault);
  return line;
}

}  // namespace ombrix_core::memory_health
