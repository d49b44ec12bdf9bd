#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ombrix_memory/event_log/recent_reads.h"
#include "ombrix_memory/event_log/write.h"

namespace ombrix_core::daemon::db {
class Db;
}

// Captured text entering the event log through the handle. No operation
// returns an error: a failure is noted under its operation name and the
// caller gets the failure value (nothing, or false).
namespace ombrix_core::daemon::db::capture {

// The event to write, borrowed from the caller for the call.
using CapturedEvent = ombrix_memory::event_log::NewEvent;
using CaptureWrite = ombrix_memory::event_log::InsertOrTouch;

// Near-duplicate collapse: the latest bodies of a source compared, and how close counts as the same.
inline constexpr int64_t kCollapseBodies = 8;
inline constexpr double kCollapseThreshold = 0.98;

// Stores the event, or touches the newest row it repeats (same hash and
// source; for screen sources also the same application and local day), and
// brings the hot layer up to date with the written row, under "capture".
std::optional<CaptureWrite> try_capture(const Db& db, const CapturedEvent& event);

// The hash a text is stored under after the collapse: the hash of the most
// similar of `bodies` (newest first; the newest wins a tie) when it is at
// least kCollapseThreshold similar to the text without hidden characters,
// otherwise the content hash of that stripped text.
std::string collapsed_capture_hash(std::string_view text, std::span<const ombrix_memory::event_log::HashedBody> bodies);

// try_capture after the collapse, so that a text that nearly repeats one of
// the latest texts of its source touches that text's row. The event's
// content_hash is ignored. The recent bodies are read under
// "event_log.recent_bodies_for_collapse"; when that fails the text keeps its own hash.
std::optional<CaptureWrite> capture_collapsed(const Db& db, const CapturedEvent& event);

// Adds `dwell_ms` to the event and moves its last-seen time to the handle's
// now, under "capture.touch". False when the event does not exist (no fault)
// or the step failed.
bool touch_capture_event(const Db& db, int64_t event_id, int64_t dwell_ms);

}  // namespace ombrix_core::daemon::db::capture
