#include "ombrix_core/daemon/db/internal/handle_state.h"

#include "ombrix_core/daemon/db/analytics.h"
#include "ombrix_core/daemon/db/bus.h"
#include "ombrix_core/daemon/db/capture/status.h"
#include "ombrix_core/daemon/db/dream_cycle.h"
#include "ombrix_core/daemon/db/hot/keeper.h"
#include "ombrix_core/daemon/db/maintenance.h"
#include "ombrix_core/daemon/db/metrics.h"
#include "ombrix_core/daemon/db/visual_recall.h"
#include "ombrix_core/daemon/db/wipe.h"

namespace ombrix_core::daemon::db {

HandleState::HandleState(SharedConnection writer_connection, std::function<int64_t()> clock_function,
                         std::shared_ptr<const ombrix_base::MonotonicClock> monotonic_clock)
    : writer(std::move(writer_connection)),
      clock(std::make_shared<const std::function<int64_t()>>(std::move(clock_function))),
      monotonic(std::move(monotonic_clock)),
      health(std::make_shared<memory_health::MemoryHealth>([clock = clock] { return (*clock)(); })),
      fusion_rows_cache(writer),
      analytics(std::make_unique<analytics::AnalyticsSlot>()),
      bus(std::make_unique<bus::BusSlot>()),
      capture(std::make_unique<capture::CaptureSlot>()),
      dream_cycle(std::make_unique<dream_cycle::DreamCycleSlot>()),
      review_drain(std::make_unique<maintenance::ReviewDrain>()),
      harness(std::make_unique<metrics::HarnessRecord>()),
      visual_recall(std::make_unique<visual_recall::VisualRecallSlot>()),
      erase(std::make_unique<wipe::EraseState>()),
      hot(std::make_unique<hot::HotKeeper>(writer, clock, monotonic, health)) {}

HandleState::~HandleState() = default;

}  // namespace ombrix_core::daemon::db
