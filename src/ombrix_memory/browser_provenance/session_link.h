#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/browser_provenance/error.h"
#include "ombrix_memory/sqlite/connection.h"

// The session id is part of what an attribution binds, so the session link of
// an event changes only here, together with the re-binding of its provenance.
// Both operations verify before they change anything and run inside the
// caller's transaction, which must roll back on an error.
namespace ombrix_memory::browser_provenance {

// Links the event to the session and re-binds its provenance, if it has one.
// An event that does not exist changes nothing.
std::expected<void, Error> set_session_link_in(sqlite::Connection& connection, int64_t event_id, int64_t session_id);

// Clears the session from every event and re-binds the provenance of those
// events that carry one; any of them failing verification stops it first.
std::expected<void, Error> unlink_session_in(sqlite::Connection& connection, int64_t session_id);

}  // namespace ombrix_memory::browser_provenance
