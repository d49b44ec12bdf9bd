#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "ombrix_memory/browser_provenance/error.h"
#include "ombrix_memory/browser_provenance/provenance.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::browser_provenance {

// The event's provenance from either table, believed only after its
// attribution was recomputed from the current event row and matched. None when
// the event has no provenance. A malformed row, a mismatch, or rows in both
// tables are refused; nothing is repaired.
std::expected<std::optional<BrowserProvenance>, Error> read(sqlite::Connection& connection, int64_t event_id);

// `read`, then the body check against the event's stored content. An event
// whose content is missing, not text or over kMaxBodyBytes is the no-row error.
std::expected<std::optional<BrowserProvenance>, Error> verify_stored(sqlite::Connection& connection,
                                                                     int64_t event_id);

}  // namespace ombrix_memory::browser_provenance
