#pragma once

#include <memory>

#include "ombrix_core/backup/desktop_backups.h"
#include "ombrix_core/memory_startup/memory_db.h"
#include "ombrix_platform/app_paths.h"

namespace ombrix_desktop::bootstrap {

// The desktop's memory as the start-up thread opens it: the key from the
// keychain store (the session's Secret Service, else the file keychain), the
// folder from the platform's path resolver, the backups and the wall clock.
// Lives as long as the process, since the backups it holds outlive the start-up.
class DesktopMemory {
 public:
  explicit DesktopMemory(std::shared_ptr<const ombrix_platform::app_paths::PathResolver> paths);

  ombrix_core::memory_startup::StartupContext startup_context(bool show_onboarding);
  // A start that failed: in the start-up health record, and in the backup
  // health as well when the store needs the user's recovery.
  void record_failure(ombrix_core::memory_startup::DatabaseStartupFailure failure);

  ombrix_core::backup::DesktopBackups& backups() { return backups_; }

 private:
  std::shared_ptr<const ombrix_platform::app_paths::PathResolver> paths_;
  ombrix_core::backup::DesktopBackups backups_;
};

}  // namespace ombrix_desktop::bootstrap
