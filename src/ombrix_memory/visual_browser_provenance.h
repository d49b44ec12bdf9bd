#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/browser_provenance/error.h"
#include "ombrix_memory/browser_provenance/provenance.h"
#include "ombrix_memory/sqlite/connection.h"

// Provenance of text recognised from a capture of a browser window: the same
// trust rules as text read from the page, bound to the recognised-text event.
namespace ombrix_memory::visual_browser_provenance {

using browser_provenance::BrowserProvenance;
using browser_provenance::Error;

// The verified visual provenance of the event, or none when it has no row.
// A row with a malformed column fails with the column-type error; a
// non-canonical host or an attribution that no longer matches is refused.
std::expected<std::optional<BrowserProvenance>, Error> read_event(sqlite::Connection& connection, int64_t event_id);

// The attribution digest binding `provider`, `host` and `body_digest` to the
// recognised-text event as it is now ("screen_ocr" or "screen_text" events
// only; any other row is the no-row error).
std::expected<std::string, Error> event_binding(sqlite::Connection& connection, int64_t event_id,
                                                std::string_view provider, std::string_view host,
                                                std::string_view body_digest);

// Recomputes and stores the attribution after the event row changed. Runs
// only inside a transaction, and only over the row that was verified.
std::expected<void, Error> rebind_event(sqlite::Connection& connection, int64_t event_id,
                                        const BrowserProvenance& provenance);

}  // namespace ombrix_memory::visual_browser_provenance
