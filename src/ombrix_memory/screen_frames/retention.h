#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Saved screens are kept for a limited time. Expiry removes frame rows only;
// the events that carry their text keep their own retention.
namespace ombrix_memory::screen_frames {

// A frame past retention, with the time it was listed under, so that a frame
// whose time changed in the meantime is not deleted.
struct ExpiredFrame {
  int64_t id = 0;
  int64_t created_at_ms = 0;

  bool operator==(const ExpiredFrame&) const = default;
};

// Frames at least `retention_ms` old at `now_ms`, and frames dated more than
// max(retention, five minutes) ahead of it (a clock that jumped back must not
// keep them forever), in no particular order. Own-application frames included.
std::expected<std::vector<ExpiredFrame>, sqlite::SqliteError> expired_frames(sqlite::Connection& db,
                                                                             int64_t retention_ms, int64_t now_ms);

// Deletes the listed frames that still have the listed time; answers how many went.
std::expected<int64_t, sqlite::SqliteError> expire_frames(sqlite::Connection& db,
                                                          std::span<const ExpiredFrame> frames);

}  // namespace ombrix_memory::screen_frames
