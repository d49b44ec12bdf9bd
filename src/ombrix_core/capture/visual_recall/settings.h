#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "ombrix_core/daemon/guarded.h"

// The user's two visual-recall choices, kept in "visual_recall.json" beside
// the memory: whether frames are kept at all, and for how many days. What the
// frame operations of the handle need of it: the in-process lock, the lock
// file shared with the other programs, and the reading rule.
namespace ombrix_core::capture::visual_recall {

struct Settings {
  uint32_t retention_days = 3;  // 1 to 3,650 once loaded
  bool enabled = true;

  bool operator==(const Settings&) const = default;
};

// Taken before the lock file and released after it by every user in this
// process. Poisoned when a holder unwinds while holding it.
daemon::db::Guarded<std::monostate>& settings_write_lock();

// An exclusive advisory lock on the lock file beside the settings file,
// ".visual_recall.json.lock"; released (unlocked, then closed) when dropped.
class SettingsFileLock {
 public:
  // Creates the settings folder when needed and waits for other holders.
  static std::expected<SettingsFileLock, std::string> acquire(const std::filesystem::path& settings_path);

  SettingsFileLock(SettingsFileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  SettingsFileLock& operator=(SettingsFileLock&&) = delete;
  ~SettingsFileLock();

 private:
  explicit SettingsFileLock(int fd) : fd_(fd) {}
  int fd_;
};

// Never fails: a missing file is 3 days, enabled; a file that cannot be read
// or parsed is 3 days, disabled, so a damaged file never keeps frames the
// user may have switched off. A day count outside 1 to 3,650 reads as 3.
Settings load_settings(const std::filesystem::path& settings_path);

}  // namespace ombrix_core::capture::visual_recall
