#pragma once

#include "ombrix_core/memory_startup/failure.h"
#include "ombrix_memory/error.h"

namespace ombrix_core::memory_startup {

// The failure class of an error met while opening, keying or migrating the
// memory: storage-level engine errors are StorageUnavailable, a failed
// migration UpdateFailed (unless its engine error says storage or damage),
// everything else OpenFailed. Writes the migration failure's log line.
DatabaseStartupFailure classify_open_error(const ombrix_memory::MemoryError& error);

}  // namespace ombrix_core::memory_startup
