#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::maintenance {

// The revision markers a maintenance writer compares before and after it
// prepares a write: any change of a captured event moves `event_edits`, and
// the writer's own inputs move its marker.
struct InputRevision {
  int64_t event_edits = 0;
  int64_t marker = 0;

  friend bool operator==(const InputRevision&, const InputRevision&) = default;
};

// Reads 'event_edits' and `marker_key` in one statement, so both come from
// the same moment; a marker that is missing reads as 0.
std::expected<InputRevision, sqlite::SqliteError> input_revision(sqlite::Connection& connection,
                                                                 std::string_view marker_key);

}  // namespace ombrix_memory::maintenance
