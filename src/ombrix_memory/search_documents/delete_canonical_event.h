#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::search_documents {

// Erases one captured event and everything that holds its content or points at
// it, and withholds every search document that cited it until it is rebuilt
// without it. Runs inside the caller's transaction, which decides what
// survives an error. False, with nothing changed, when there is no such event.
std::expected<bool, sqlite::SqliteError> delete_canonical_event_in(sqlite::Connection& connection, int64_t event_id);

}  // namespace ombrix_memory::search_documents
