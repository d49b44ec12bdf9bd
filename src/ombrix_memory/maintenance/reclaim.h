#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_base/function_ref.h"
#include "ombrix_base/monotonic_clock.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::maintenance {

// One short piece of the reclaim's work on the main connection.
using ReclaimStep = ombrix_base::FunctionRef<std::expected<void, sqlite::SqliteError>(sqlite::Connection&)>;
// Runs one step under the connection's lock and releases it afterwards, and
// notes a step's failure. Its error (the step's, or its own refusal to run
// one) ends the reclaim, except a failed merge's, which the reclaim passes over.
using ReclaimStepRunner = ombrix_base::FunctionRef<std::expected<void, MemoryError>(ReclaimStep)>;

// The database's free-page count before the reclaim and after its last step.
struct FreePages {
  int64_t before = 0;
  int64_t after = 0;

  friend bool operator==(const FreePages&, const FreePages&) = default;
};

// Gives up to max(pages, 1) free pages back to the file system in steps of
// about 20 ms each, pausing 2 ms on `clock` between them so other writers get
// the connection: first a small merge of each full-text index (whose own
// failure is passed over), then incremental vacuum steps until the pages are
// freed, a step frees none, or the free list is empty.
std::expected<FreePages, MemoryError> reclaim_space_in_pages(int64_t pages, ReclaimStepRunner run_step,
                                                             const ombrix_base::MonotonicClock& clock);

}  // namespace ombrix_memory::maintenance
