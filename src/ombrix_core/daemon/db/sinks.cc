#include "ombrix_core/daemon/db/sinks.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::sinks {

db_sink::DbTraceabilitySink traceability_sink(const Db& db) {
  return db_sink::DbTraceabilitySink(db.state().clock, db.connection());
}

db_sink::UsageHook usage_hook(const Db& db, llm::usage::PromptIdentity prompt) {
  return {std::make_shared<db_sink::DbUsageSink>(db.state().clock, db.connection()), std::move(prompt)};
}

}  // namespace ombrix_core::daemon::db::sinks
