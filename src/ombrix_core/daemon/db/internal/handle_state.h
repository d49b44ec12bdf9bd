#pragma once

// What every copy of a handle shares, and the connections its builders
// attached. Only the handle and its operation families include this: users of
// Db never see these types, so a new slot recompiles none of them.

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_core/daemon/fusion_rows_cache.h"
#include "ombrix_core/daemon/locked_connection.h"
#include "ombrix_core/memory_health.h"

namespace ombrix_core::daemon::db {

namespace analytics {
struct AnalyticsSlot;
}
namespace bus {
struct BusSlot;
}
namespace capture {
struct CaptureSlot;
}
namespace dream_cycle {
struct DreamCycleSlot;
}
namespace hot {
class HotKeeper;
}
namespace maintenance {
struct ReviewDrain;
}
namespace metrics {
struct HarnessRecord;
}
namespace visual_recall {
struct VisualRecallSlot;
}
namespace wipe {
struct EraseState;
}

using SharedConnection = std::shared_ptr<LockedConnection>;

// Shared by every copy of one handle, for as long as the last copy lives.
struct HandleState {
  HandleState(SharedConnection writer, std::function<int64_t()> clock,
              std::shared_ptr<const ombrix_base::MonotonicClock> monotonic);
  HandleState(const HandleState&) = delete;
  HandleState& operator=(const HandleState&) = delete;
  ~HandleState();

  // The connection that writes; never replaced.
  const SharedConnection writer;
  const std::shared_ptr<const std::function<int64_t()>> clock;
  const std::shared_ptr<const ombrix_base::MonotonicClock> monotonic;
  const std::shared_ptr<memory_health::MemoryHealth> health;
  FusionRowsCache fusion_rows_cache;
  std::mutex wipe_gate;

  // The state other areas keep beside the database, each created empty; the
  // area's family header says what it holds and hands it out.
  const std::unique_ptr<analytics::AnalyticsSlot> analytics;
  const std::unique_ptr<bus::BusSlot> bus;
  const std::unique_ptr<capture::CaptureSlot> capture;
  const std::unique_ptr<dream_cycle::DreamCycleSlot> dream_cycle;
  const std::unique_ptr<maintenance::ReviewDrain> review_drain;
  const std::unique_ptr<metrics::HarnessRecord> harness;
  const std::unique_ptr<visual_recall::VisualRecallSlot> visual_recall;
  const std::unique_ptr<wipe::EraseState> erase;
  // Last, so the rebuild it owns stops before anything above goes.
  const std::unique_ptr<hot::HotKeeper> hot;
};

// The connections the builders attached besides the writer. Copied when a
// builder changes it, so copies made before a builder ran keep what they had.
struct HandleWiring {
  SharedConnection meeting_audit;
  SharedConnection recall_reader;
  SharedConnection context_reader;
  SharedConnection lookup_reader;
  std::vector<SharedConnection> form_field_pool;
  SharedConnection extract_reader;
};

}  // namespace ombrix_core::daemon::db
