#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/error.h"
#include "ombrix_memory/meeting_index/records.h"
#include "ombrix_memory/sqlite/connection.h"

// Keeps, per meeting session, at most one "meeting" event mirroring its
// transcript and one mirroring its notes, equal to the current text: inserted
// when first needed, rewritten in place (same id) when the text changed,
// deleted when it is gone, duplicates removed (the lowest id is kept).
namespace ombrix_memory::meeting_index {

// Indexes the session in a deferred transaction of its own; any error rolls
// every change back. A session that does not exist gives an empty result. An
// event whose provenance is refused when it is attached fails the indexing
// with that refusal.
std::expected<Indexed, MemoryError> index_session(sqlite::Connection& connection, int64_t session_id);

// The indexing itself, inside the caller's transaction, which must roll back on an error.
std::expected<Indexed, MemoryError> index_session_in(sqlite::Connection& connection, int64_t session_id);

}  // namespace ombrix_memory::meeting_index
