#pragma once

#include <atomic>
#include <cstdint>

#include "ombrix_core/daemon/db/hot/status.h"
#include "ombrix_core/daemon/guarded.h"
#include "ombrix_memory/hot/layer.h"

namespace ombrix_core::daemon::db::hot {

// The layer, its status and the hot state: what the keeper and its rebuild
// thread share. Lock order: the main connection, then the layer, then the status.
struct HotShared {
  Guarded<ombrix_memory::hot::HotLayer> layer;
  Guarded<HotStatus> status;
  std::atomic<uint8_t> state{static_cast<uint8_t>(HotState::Cold)};

  HotState current_state() const { return hot_state_from_byte(state.load(std::memory_order_acquire)); }
  void publish_state(HotState value) { state.store(static_cast<uint8_t>(value), std::memory_order_release); }
};

}  // namespace ombrix_core::daemon::db::hot
