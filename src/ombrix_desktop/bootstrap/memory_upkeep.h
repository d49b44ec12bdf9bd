#pragma once

#include <atomic>
#include <functional>

#include "ombrix_core/backup/desktop_backups.h"
#include "ombrix_core/maintenance_job.h"
#include "ombrix_desktop/bootstrap/complete_memory_startup.h"

namespace ombrix_desktop::bootstrap {

// What the desktop's upkeep of its memory works with.
struct MemoryUpkeep {
  ombrix_core::backup::DesktopBackups* backups = nullptr;
  // The local maintenance pass (database facade core) and the overdue
  // notification (notch actions), set by their owners.
  ombrix_core::maintenance_job::Hooks maintenance;
  // The dream runs' running flag, shared by the dream driver.
  std::atomic<bool>* dream_running = nullptr;
  // Waits between passes and sweeps; the real clock unless a test drives it.
  ombrix_core::StoppableSleep sleep = ombrix_core::sleep_unless_stopped;
  std::function<int64_t()> wall_clock_ms;
  std::function<int32_t(int64_t unix_ms)> gmt_offset_secs;
};

// Sets the two services of the memory store core: the backup thread (today's
// verified snapshot unless one exists, then the retention sweep every half
// hour) and the maintenance job, which starts only once its pass and the
// dream runs' flag exist and otherwise names their owners.
void set_memory_upkeep(MemoryServiceHooks& services, MemoryUpkeep upkeep);

}  // namespace ombrix_desktop::bootstrap
