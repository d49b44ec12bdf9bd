#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search_documents {

// Deletes one captured event everywhere, inside the caller's transaction: its
// unfinished dream-cycle inputs become tombstones, every search document that
// cites it is withheld until rebuilt without it, its provenance, frames and
// vectors go, and then the event row, whose triggers and cascades remove the
// rest. False, changing nothing, when there is no such event. On an error the
// caller rolls back; nothing of the cascade should survive.
std::expected<bool, sqlite::SqliteError> delete_canonical_event_in(sqlite::Connection& db, int64_t event_id);

}  // namespace ombrix_memory::search_documents
