#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "ombrix_memory/hot/event.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::event_log {

// One event in the hot layer's shape; nothing when no row has that id.
std::expected<std::optional<hot::HotEvent>, sqlite::SqliteError> hot_event_by_id(sqlite::Connection& connection,
                                                                                int64_t id);

}  // namespace ombrix_memory::event_log
