#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/transcript_segments/records.h"

// Reads of one meeting's transcript. Every list is in (ts, id) order, so lines
// spoken in the same millisecond keep the order in which they were stored. A
// text that is not valid UTF-8 or a column of the wrong type fails the whole
// read; no partial list is returned.
namespace ombrix_memory::transcript_segments {

// A position in a transcript, as a page cursor names it.
struct Position {
  int64_t ts = 0;
  int64_t id = 0;
};

inline constexpr uint32_t kMaxPageRows = 500;

// Every line not excluded by the user, system notices included: the text the
// meeting transcript shows and the meeting index mirrors.
std::expected<std::vector<SessionLine>, sqlite::SqliteError> for_session(sqlite::Connection& connection,
                                                                         int64_t session_id);

// Up to `limit` (clamped to 1..500) non-excluded lines whose text is not blank
// (spaces only count as blank) strictly after (`forward`) or before the cursor.
// Without a cursor a backward page is the newest lines and a forward page is
// empty. The row at the cursor is never returned, and every page comes back in
// ascending order.
std::expected<std::vector<EditableSegment>, sqlite::SqliteError> page_for_session(
    sqlite::Connection& connection, int64_t session_id, std::optional<Position> cursor, bool forward,
    uint32_t limit);

// Every line of the session, excluded lines and system notices included: the
// transcript editor's row list.
std::expected<std::vector<EditableSegment>, sqlite::SqliteError> editable_for_session(sqlite::Connection& connection,
                                                                                     int64_t session_id);

// The spoken lines a recap may cite: not excluded and not system notices.
std::expected<std::vector<StoredSegment>, sqlite::SqliteError> with_ids_for_session(sqlite::Connection& connection,
                                                                                   int64_t session_id);

}  // namespace ombrix_memory::transcript_segments
