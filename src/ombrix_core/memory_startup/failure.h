#pragma once

#include <cstdint>
#include <ostream>
#include <string_view>

namespace ombrix_core::memory_startup {

// Why the desktop could not open its memory; the code is one byte and the
// order is fixed.
enum class DatabaseStartupFailure : uint8_t {
  RecoveryRequired = 0,
  KeyUnavailable = 1,
  BackupRequired = 2,
  UpdateFailed = 3,
  OpenFailed = 4,
  EncryptionUpgradeFailed = 5,
  StorageUnavailable = 6,
};

// The text the start-up health record and the backup health show: "recovery_required", ...
std::string_view failure_text(DatabaseStartupFailure failure);
// The variant's name, as the migration log line prints it: "RecoveryRequired", ...
std::string_view failure_name(DatabaseStartupFailure failure);

inline std::ostream& operator<<(std::ostream& out, DatabaseStartupFailure failure) {
  return out << failure_text(failure);
}

}  // namespace ombrix_core::memory_startup
