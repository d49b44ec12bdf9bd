#pragma once

#include <filesystem>

#include "ombrix_core/daemon/db.h"
#include "ombrix_memory/db_key.h"

namespace ombrix_core::memory_startup {

// Gives the handle its own connections for the roles that should not wait for
// the shared writer: the meeting audit writer, the recall, context, lookup and
// extract readers and up to four form-field readers. A connection that cannot
// be opened is logged (the form-field readers silently) and that role keeps
// using the shared connection.
daemon::db::Db with_side_connections(daemon::db::Db db, const std::filesystem::path& live_path,
                                     const ombrix_memory::DbKey& key);

}  // namespace ombrix_core::memory_startup
