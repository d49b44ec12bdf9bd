#pragma once

#include <cstdint>

namespace ombrix_core::daemon::recall {

// The capture poller's last word on whether capture is held back for the
// address of the frontmost page. Kept in memory only.
struct CaptureStatus {
  uint64_t reported_at_ms = 0;  // wall clock, not the handle's clock
  bool paused_url = false;
};

}  // namespace ombrix_core::daemon::recall
