#pragma once

#include <expected>

#include "ombrix_core/memory_health.h"
#include "ombrix_memory/search/grams/event_grams.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The handle's upkeep of the event search indexes.
namespace ombrix_core::daemon::db::search {

// One step of the gram index's upkeep under "search.gram_index": the pending
// events, then the backfill downwards, in pages each committed on its own,
// within 150 ms. What it did, or the access's fault (noted under the
// operation's name); pages committed before a failure stay. A memory without
// the gram tables reports nothing done and the backfill not done.
std::expected<ombrix_memory::search::grams::GramMaintenance, memory_health::MemoryFault> gram_index_step(const Db& db);

}  // namespace ombrix_core::daemon::db::search
