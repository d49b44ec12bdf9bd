#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::state_edit {

// When the captured event happened (its `ts`), the time a suppression is
// weighed against; none when the event is gone.
std::expected<std::optional<int64_t>, sqlite::SqliteError> event_ts(sqlite::Connection& connection, int64_t event_id);

}  // namespace ombrix_memory::state_edit
