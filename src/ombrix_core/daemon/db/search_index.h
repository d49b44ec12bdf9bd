#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_core/memory_health.h"
#include "ombrix_memory/maintenance/fts_compact/merge_step.h"
#include "ombrix_memory/maintenance/fts_compact/pages.h"
#include "ombrix_memory/maintenance/fts_compact/plan.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's side of the search-index compaction. It keeps nothing: where a
// compaction stands lives in the database, so plans, steps and releases may
// be interleaved with any other work. Each call holds the main connection for
// one bounded routine only, so captures and searches go on between steps.
// Every failure, a table outside the three compactable ones included, is
// noted under the operation's name and answered as the access failure.
namespace ombrix_core::daemon::db::search_index {

using ombrix_memory::maintenance::fts_compact::DbPages;
using ombrix_memory::maintenance::fts_compact::NextStep;
using ombrix_memory::maintenance::fts_compact::StepOutcome;
using ombrix_memory::maintenance::fts_compact::TableState;

// "search_index.plan": what `table` needs next. Only reads.
std::expected<TableState, memory_health::MemoryFault> fts_compact_plan(const Db& db, std::string_view table);

// "search_index.step": one merge step of about max(pages, 1) pages in the mode
// the plan reported (Done writes nothing and reports no progress).
std::expected<StepOutcome, memory_health::MemoryFault> fts_compact_step(const Db& db, std::string_view table,
                                                                        NextStep mode, uint32_t pages);

// "search_index.release": at most max(max_pages, 1) free pages handed back to
// the file system; answers how many left the free list.
std::expected<int64_t, memory_health::MemoryFault> release_free_pages(const Db& db, int64_t max_pages);

// "search_index.pages": the database's page figures.
std::expected<DbPages, memory_health::MemoryFault> db_pages(const Db& db);

}  // namespace ombrix_core::daemon::db::search_index
