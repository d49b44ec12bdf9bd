#pragma once

#include <cstdint>
#include <optional>

#include "ombrix_memory/hot/layer.h"

namespace ombrix_core::daemon::db::hot {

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

// The layer's three counts as the status shows them.
struct HotCounts {
  uint64_t bytes = 0;  // recounted size plus the candidate reserve, saturating
  uint64_t events = 0;
  uint64_t evicted = 0;
};
HotCounts hot_counts(const ombrix_memory::hot::HotLayer& layer);

}  // namespace ombrix_core::daemon::db::hot
