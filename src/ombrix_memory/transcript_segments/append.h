#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/transcript_segments/records.h"

namespace ombrix_memory::transcript_segments {

// Stores one recognised line of a meeting and answers its row id. The text is
// sanitised for storage; a system notice is stored as such whatever lane it
// came through. A confidence outside 0..1 or an unknown session fails on the
// table's constraints and writes nothing. Opens no transaction.
std::expected<int64_t, sqlite::SqliteError> append_from_capture(sqlite::Connection& connection,
                                                               const CapturedSegment& segment, int64_t created_at,
                                                               std::optional<CaptureOrigin> origin);

}  // namespace ombrix_memory::transcript_segments
