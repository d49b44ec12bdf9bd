#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The dashboard's per-day counters: capture time credited to events, and edits by kind.
namespace ombrix_memory::activity {

struct CaptureCredit {
  std::string local_date;  // "YYYY-MM-DD"
  int64_t captured_ms = 0;
};

// Adds each credit to the event's row for its day; `now_ms` becomes the
// row's latest activity when it is later.
std::expected<void, sqlite::SqliteError> record_capture_credits(sqlite::Connection& db, int64_t event_id,
                                                                int64_t now_ms, std::span<const CaptureCredit> credits);

// Counts one edit of `kind` on `local_date`.
std::expected<void, sqlite::SqliteError> record_edit(sqlite::Connection& db, std::string_view local_date,
                                                     std::string_view kind, int64_t now_ms);

}  // namespace ombrix_memory::activity
