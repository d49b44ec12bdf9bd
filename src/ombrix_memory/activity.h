#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// How much the user worked per local day, without what they worked on: the
// captured time credited to each capture event per day, and edits by kind. A
// credit cites its event, so deleting the event takes the usage derived from it
// along.
namespace ombrix_memory::activity {

// Captured time credited to one local day ("YYYY-MM-DD").
struct Credit {
  std::string local_date;
  int64_t captured_ms = 0;
};

// The captured time of one local day, over every event.
struct DayUsage {
  std::string local_date;
  int64_t captured_ms = 0;

  friend bool operator==(const DayUsage &, const DayUsage &) = default;
};

// Adds each credit above zero to the event's total for its day (an event
// spanning midnight gets one credit per day from its caller) and keeps the
// later of the stored and the given latest-activity times. A total saturates
// at the largest 64-bit value rather than wrapping. No transaction of its
// own: on an error, the credits written before it stay unless the caller's
// transaction rolls back. An event the log lacks is a constraint error.
std::expected<void, sqlite::SqliteError>
record_capture_credits(sqlite::Connection &connection, int64_t event_id,
                       int64_t latest_activity_ms,
                       std::span<const Credit> credits);

// Counts one edit of `kind` on `local_date`.
std::expected<void, sqlite::SqliteError>
record_edit(sqlite::Connection &connection, std::string_view local_date,
            std::string_view kind, int64_t now_ms);

// The captured time per day from `from` to `to` inclusive, in date order;
// days without credits are absent rather than zero.
std::expected<std::vector<DayUsage>, sqlite::SqliteError>
day_usage_between(sqlite::Connection &connection, std::string_view from,
                  std::string_view to);

} // namespace ombrix_memory::activity
