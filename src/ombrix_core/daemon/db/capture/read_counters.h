#pragma once

#include <cstdint>
#include <optional>

#include "ombrix_memory/event_log/id_reads.h"

namespace ombrix_core::daemon::db {
class Db;
}

// Small reads of the event log that features ask about captured activity.
// None fails towards its caller: a failure is noted under its operation name
// and answered with the value given here, which a caller cannot tell from a
// real answer.
namespace ombrix_core::daemon::db::capture {

// Whether the memory holds any event with a time at or after the epoch. A
// failed read answers true, so a broken read never makes a feature claim
// that nothing was captured.
bool has_ever_captured(const Db& db);

// Events with from_ms <= ts < to_ms; 0 on failure.
int64_t events_count(const Db& db, int64_t from_ms, int64_t to_ms);

// Distinct whole UTC hours (ts / 3,600,000) holding an event with
// from_ms <= ts < to_ms; 0 on failure.
int64_t hours_covered(const Db& db, int64_t from_ms, int64_t to_ms);

// The source and application of one event; nothing when it does not exist
// (no fault) or the read failed.
std::optional<ombrix_memory::event_log::EventSource> event_source(const Db& db, int64_t event_id);

}  // namespace ombrix_core::daemon::db::capture
