#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_memory/backup/coordinator.h"
#include "ombrix_memory/backup/filesystem.h"
#include "ombrix_memory/backup/sleeper.h"

namespace ombrix_memory::backup {

// What every copy of a coordinator shares.
struct BackupCoordinator::Shared {
  std::filesystem::path dir;
  BackupSettings settings;
  std::shared_ptr<BackupFilesystem> fs;
  std::shared_ptr<BackupSleeper> sleeper;
  std::shared_ptr<const ombrix_base::MonotonicClock> clock;
  std::atomic<int64_t> retention_ms;
  // Serialises publication, the pre-upgrade check, the sweep and the wipe.
  std::mutex operation_lock;
  // Published snapshots whose folder flush failed: not trusted until a later
  // flush succeeds. Taken after operation_lock when both are held.
  std::mutex unsynced_lock;
  std::set<std::filesystem::path> unsynced;
  // Raised by every wipe, so a snapshot prepared before one is never published.
  std::atomic<int64_t> wipe_epoch{0};
};

}  // namespace ombrix_memory::backup
