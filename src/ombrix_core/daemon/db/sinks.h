#pragma once

#include "ombrix_core/db_sink.h"
#include "ombrix_core/llm/usage.h"

namespace ombrix_core::daemon::db {
class Db;
}

// The traceability and usage sinks bound to a handle.
namespace ombrix_core::daemon::db::sinks {

// Sinks bound to the handle's clock and to the connection this copy works on
// (a reader copy's read connection refuses their writes). Making one touches
// no database.
db_sink::DbTraceabilitySink traceability_sink(const Db& db);
db_sink::UsageHook usage_hook(const Db& db, llm::usage::PromptIdentity prompt);

}  // namespace ombrix_core::daemon::db::sinks
