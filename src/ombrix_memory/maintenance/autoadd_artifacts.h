#pragma once

#include <cstdint>
#include <expected>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::maintenance {

// Undoes what the automatic dictionary additions put into the voice
// dictionary at or after `cutoff_ms`: the aliases they added, the terms they
// created while each is still exactly as created (a term the user changed
// since stays, and its record keeps it owned without the alias), and their
// records and suppressions. Inside the caller's transaction; the whole-memory
// wipe passes the smallest time.
std::expected<void, sqlite::SqliteError> remove_autoadd_artifacts(sqlite::Connection& connection, int64_t cutoff_ms);

}  // namespace ombrix_memory::maintenance
