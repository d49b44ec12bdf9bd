#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "ombrix_memory/calendar/occurrence.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::calendar {

// Writes the current state of one synced event and answers its occurrence id,
// which never changes for one (source, external id). An end before the start
// is stored as the start. A sync without an event-log row keeps the earlier
// link. A blank external id writes nothing and answers none.
std::expected<std::optional<int64_t>, sqlite::SqliteError> upsert(sqlite::Connection& connection,
                                                                  const OccurrenceUpsert& occurrence, int64_t now);

}  // namespace ombrix_memory::calendar
