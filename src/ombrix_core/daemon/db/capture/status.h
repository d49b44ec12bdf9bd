#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ombrix_core/daemon/guarded.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's side of capture storage.
namespace ombrix_core::daemon::db::capture {

class CandidateSink;

// The capture poller's last word on whether capture is held back for the
// address of the frontmost page. Kept in memory only.
struct CaptureStatus {
  uint64_t reported_at_ms = 0;  // wall clock, not the handle's clock
  bool paused_url = false;

  friend bool operator==(const CaptureStatus&, const CaptureStatus&) = default;
};

struct CaptureSlot {
  Guarded<std::optional<CaptureStatus>> status;
  // Set by with_candidate_sink (capture/ingest.h) before the handle is shared.
  std::shared_ptr<CandidateSink> candidate_sink;
};

// Empty until the capture poller first reports.
Guarded<std::optional<CaptureStatus>>& capture_status_cell(const Db& db);

// Records the poller's report with the wall-clock time. Touches neither the
// database nor the fault record; a poisoned cell records nothing.
void set_capture_paused_url(const Db& db, bool paused_url);

// The last report; nothing before the first one and while the cell is poisoned.
std::optional<CaptureStatus> capture_status(const Db& db);

}  // namespace ombrix_core::daemon::db::capture
