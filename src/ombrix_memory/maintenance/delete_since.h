#pragma once

#include <cstdint>
#include <expected>
#include <vector>

#include "ombrix_base/function_ref.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/maintenance/delete_report.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::maintenance {

struct DeleteSinceResult {
  DeleteReport report;
  // Deleted events from before the cutoff (the indexed text of meetings that
  // went on past it), ascending: a cache trimmed by time alone keeps them.
  std::vector<int64_t> earlier_meeting_event_ids;
};

// Forgets everything captured from `cutoff_ms` on, in one deferred
// transaction of its own (refused inside an open one): the events and all
// that holds their content (full-text and gram entries, vectors, frames,
// search documents), the sessions, notes and transcript touched since, the
// other areas' rows written since; summaries covering the span are queued
// again, and world-model rows left without evidence are swept, unless the
// user pinned or edited them before the cutoff. Every source whose search
// document the deletion put out of date is asked to rebuild it from what
// stays. An event from before the cutoff, and what derives only from it, stays. `now_ms` stamps the rows it
// re-queues. `before_commit` runs inside the transaction just before COMMIT,
// `after_commit` only once it committed; neither runs after an error, which
// leaves nothing of the deletion behind.
std::expected<DeleteSinceResult, MemoryError> delete_since_checked(sqlite::Connection& connection, int64_t cutoff_ms,
                                                                   int64_t now_ms,
                                                                   ombrix_base::FunctionRef<void()> before_commit,
                                                                   ombrix_base::FunctionRef<void()> after_commit);

}  // namespace ombrix_memory::maintenance
