#include "ombrix_core/memory_startup/failure.h"

#include <array>

namespace ombrix_core::memory_startup {
namespace {

struct Names {
  std::string_view text;
  std::string_view name;
};

constexpr std::array<Names, 7> kNames{{
    {"recovery_required", "RecoveryRequired"},
    {"key_unavailable", "KeyUnavailable"},
    {"backup_required", "BackupRequired"},
    {"update_failed", "UpdateFailed"},
    {"open_failed", "OpenFailed"},
    {"encryption_upgrade_failed", "EncryptionUpgradeFailed"},
    {"storage_unavailable", "StorageUnavailable"},
}};

}  // namespace

std::string_view failure_text(DatabaseStartupFailure failure) { return kNames.at(static_cast<size_t>(failure)).text; }

std::string_view failure_name(DatabaseStartupFailure failure) { return kNames.at(static_cast<size_t>(failure)).name; }

}  // namespace ombrix_core::memory_startup
