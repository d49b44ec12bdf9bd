#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search_documents {

// Erases one captured event and everything that holds its content or points at
// it, and leaves every search document that cited it withheld until rebuilt
// without it. Answers false, changing nothing, when no such event exists.
//
// Opens no transaction: the caller's transaction makes the cascade atomic and
// must be rolled back on an error. An event pinned by an unfinished dream
// cycle is deleted all the same: its snapshot there is tombstoned first.
std::expected<bool, sqlite::SqliteError> delete_canonical_event_in(sqlite::Connection& connection, int64_t event_id);

}  // namespace ombrix_memory::search_documents
