#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "ombrix_core/memory_health.h"
#include "ombrix_memory/maintenance/reclaim.h"
#include "ombrix_memory/maintenance/storage_preview.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The size of the memory file on the handle: how much is repeated text, and
// giving free space back to the file system.
namespace ombrix_core::daemon::db::storage {

using ombrix_memory::maintenance::FreePages;
using ombrix_memory::maintenance::storage_preview::StoragePreview;

// "storage.preview": the preview of repeated captured text and the page
// figures, read without changing anything; a failure is noted and answered as
// the access failure.
std::expected<StoragePreview, memory_health::MemoryFault> storage_preview(const Db& db);

// "maintenance.reclaim_space": merges the full-text indexes a little, then
// frees up to max(pages, 1) pages, each piece in a slice of its own under the
// main connection's lock (at most about 20 ms of vacuum), with 2 ms between
// slices so other operations get the connection. Answers the free-page count
// before and after, or nothing when a slice could not run (the connection
// held a transaction of someone else's) or failed; a merge that fails is
// passed over. Every failure is noted.
std::optional<FreePages> reclaim_space(const Db& db, int64_t pages);

}  // namespace ombrix_core::daemon::db::storage
