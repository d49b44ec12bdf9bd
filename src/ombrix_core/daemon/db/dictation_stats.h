#pragma once

#include <cstdint>
#include <optional>

#include "ombrix_memory/dictation_stats.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The dictation statistics on the handle.
namespace ombrix_core::daemon::db::dictation_stats {

// Stores one delivered dictation, unless a wipe committed since the dictation
// ended: `erase_epoch` is the dictation removal generation
// (wipe::erase_state) read then, compared inside the write's own immediate
// transaction. True only when the row was committed; any failure, a count
// above the largest signed 64-bit value included, stores nothing and is
// noted under "voice.record_dictation". A wipe that overtook it is no fault.
bool record_dictation(const Db& db, uint64_t erase_epoch, int64_t ended_at_ms, uint64_t words, uint64_t characters,
                      uint64_t speech_ms);

// The summary as of the handle's clock, under "voice.stats"; nothing, with
// the fault noted, when it cannot be read.
std::optional<ombrix_memory::dictation_stats::DictationStats> dictation_stats(const Db& db);

}  // namespace ombrix_core::daemon::db::dictation_stats
