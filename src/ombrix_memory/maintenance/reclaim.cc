#include "ombrix_memory/maintenance/reclaim.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ombrix_base/try.h"
#include "ombrix_memory/maintenance/fts_compact/pages.h"

namespace ombrix_memory::maintenance {
namespace {

using fts_compact::freelist_count;
using std::chrono::milliseconds;

constexpr milliseconds kPause{2};
constexpr milliseconds kStepBudget{20};
// 64 pages of segments a merge: enough to make progress, small enough for one step.
constexpr std::string_view kMerges[] = {
    "INSERT INTO event_fts(event_fts, rank) VALUES ('merge', 64)",
    "INSERT INTO event_grams_fts(event_grams_fts, rank) VALUES ('merge', 64)",
    "INSERT INTO search_documents_fts(search_documents_fts, rank) VALUES ('merge', 64)",
};

struct VacuumStep {
  int64_t freed = 0;
  int64_t free_after = 0;
};

// Frees up to `remaining` pages, one per result row, until the step's time is up.
std::expected<void, sqlite::SqliteError> vacuum_step(sqlite::Connection& connection, int64_t remaining,
                                                     const ombrix_base::MonotonicClock& clock,
                                                     std::optional<int64_t>& free_before, VacuumStep& out) {
  const auto began = clock.now();
  if (!free_before) free_before = OMBRIX_TRY(freelist_count(connection));
  {
    // The pragma takes no parameters; the count is the program's own number.
    auto statement = OMBRIX_TRY(connection.prepare("PRAGMA incremental_vacuum(" + std::to_string(remaining) + ")"));
    while (OMBRIX_TRY(statement.step())) {
      ++out.freed;
      if (clock.now() - began >= kStepBudget) break;
    }
  }  // finished here, so the step leaves no statement running
  out.free_after = OMBRIX_TRY(freelist_count(connection));
  return {};
}

}  // namespace

std::expected<FreePages, MemoryError> reclaim_space_in_pages(int64_t pages, ReclaimStepRunner run_step,
                                                             const ombrix_base::MonotonicClock& clock) {
  for (std::string_view merge : kMerges) {
    // A merge only helps: an index that cannot merge now must not stop the
    // vacuum. Its error still goes to the runner, which notes it; only the
    // runner's own refusal ends the reclaim.
    bool merge_failed = false;
    auto merged = run_step([&](sqlite::Connection& connection) -> std::expected<void, sqlite::SqliteError> {
      auto done = connection.execute(merge);
      if (done) return {};
      merge_failed = true;
      return std::unexpected(std::move(done.error()));
    });
    if (!merged && !merge_failed) return std::unexpected(std::move(merged.error()));
    clock.sleep_for(kPause);
  }

  int64_t remaining = std::max<int64_t>(pages, 1);
  std::optional<int64_t> free_before;
  while (true) {
    VacuumStep step;
    OMBRIX_TRY(run_step(
        [&](sqlite::Connection& connection) { return vacuum_step(connection, remaining, clock, free_before, step); }));
    remaining -= step.freed;
    if (remaining < 1 || step.freed == 0 || step.free_after == 0) {
      return FreePages{free_before.value_or(0), step.free_after};
    }
    clock.sleep_for(kPause);
  }
}

}  // namespace ombrix_memory::maintenance
