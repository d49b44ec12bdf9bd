#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/memory_startup/compression.h"
#include "ombrix_core/memory_startup/db_key_for_state.h"
#include "ombrix_core/memory_startup/failure.h"

namespace ombrix_core::backup {
class DesktopBackups;
}

namespace ombrix_core::memory_startup {

// What the memory start-up is given by the application's set-up.
struct StartupContext {
  // The shell's application-data folder, or why it cannot be resolved.
  std::function<std::expected<std::filesystem::path, std::string>()> app_data_dir;
  // Onboarding will be shown: no keychain item may be read before the key itself.
  bool show_onboarding = false;
  SecretStore keychain;
  backup::DesktopBackups* backups = nullptr;  // where the backup runtime is installed
  // The dream outcome file, from the dream plan's owner; none keeps the handle without one.
  std::optional<std::filesystem::path> dream_outcome_path;
  // The wall clock in unix milliseconds (0 before 1970), for the handle and the backups.
  std::function<int64_t()> clock;
};

// The opened memory and what travels with it to the main thread.
struct OpenedMemory {
  daemon::db::Db db;
  std::optional<CompressionSettings> compression;  // none: the consumers' own settings stand
};

using MemoryStartupOutcome = std::expected<OpenedMemory, DatabaseStartupFailure>;

// Finds, unlocks, checks, upgrades, backs up, migrates and opens the desktop's
// memory, reporting each stage in the start-up health record. Never creates a
// store where the files on disk say one exists, never gives an existing store
// a new key, and never deletes a store (only the plaintext copy of a finished
// encryption). Runs on the memory start-up thread, never the main thread.
MemoryStartupOutcome memory_db(const StartupContext& context);

}  // namespace ombrix_core::memory_startup
