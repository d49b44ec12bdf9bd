#include "ombrix_core/daemon/db/hot/status.h"

namespace ombrix_core::daemon::db::hot {

HotState hot_state_from_byte(uint8_t value) { return value <= 3 ? static_cast<HotState>(value) : HotState::Cold; }

HotCounts hot_counts(const ombrix_memory::hot::HotLayer& layer) {
  const uint64_t bytes = layer.bytes();
  const uint64_t reserve = layer.reserve();
  const uint64_t total = bytes > UINT64_MAX - reserve ? UINT64_MAX : bytes + reserve;
  const auto& evicted = layer.eviction_summary();
  return {total, layer.size(), evicted ? evicted->count : 0};
}

}  // namespace ombrix_core::daemon::db::hot
