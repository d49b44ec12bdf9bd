#pragma once

#include <expected>
#include <filesystem>

#include "ombrix_core/memory_startup/failure.h"

namespace ombrix_core::memory_startup {

enum class LiveStore { Existing, Absent };

// What the files at `live_path` and beside it (-wal, -shm) say, looked at
// without following links: Existing when the live file is a regular file,
// Absent when none of the three is there, and RecoveryRequired for anything
// else (a side file without its store, an entry that is not a regular file,
// an entry that cannot be inspected). Never repairs or removes anything.
std::expected<LiveStore, DatabaseStartupFailure> classify_live_store(const std::filesystem::path& live_path);

}  // namespace ombrix_core::memory_startup
