#include "ombrix_core/daemon/db/wipe.h"

#include "ombrix_core/daemon/db.h"
#include "ombrix_core/daemon/db/internal/handle_state.h"

namespace ombrix_core::daemon::db::wipe {

EraseState& erase_state(const Db& db) { return *db.state().erase; }

}  // namespace ombrix_core::daemon::db::wipe
