#pragma once

#include <expected>

#include "ombrix_base/function_ref.h"
#include "ombrix_memory/error.h"
#include "ombrix_memory/maintenance/delete_report.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::maintenance {

// Forgets the whole memory, in one deferred transaction of its own (refused
// inside an open one): every table of captured and derived data is emptied,
// the full-text indexes lose what their deleted rows left in them, the
// automatic dictionary additions are undone, the switches of the learning
// features are turned off and their revisions moved on, and the key of the
// dictionary additions is replaced. The user's own dictionary terms and the
// settings stay. `before_commit` runs inside the transaction just before
// COMMIT; an error leaves nothing of the wipe behind. The report counts the
// rows deleted from each table it names.
std::expected<DeleteReport, MemoryError> delete_all_checked(sqlite::Connection& connection,
                                                            ombrix_base::FunctionRef<void()> before_commit);

}  // namespace ombrix_memory::maintenance
