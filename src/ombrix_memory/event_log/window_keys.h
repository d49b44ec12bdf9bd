#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Window keys for screen rows written before inserts computed them; new rows
// never need this, so the queue only shrinks.
namespace ombrix_memory::event_log {

// Rows one read or fill handles at most.
inline constexpr int64_t kWindowKeyReadCap = 1000;

struct PendingWindowKey {
  int64_t id = 0;
  std::optional<std::string> window_title;  // as stored

  friend bool operator==(const PendingWindowKey&, const PendingWindowKey&) = default;
};

// Screen rows still without a window key, newest first, at most
// min(limit, kWindowKeyReadCap).
std::expected<std::vector<PendingWindowKey>, sqlite::SqliteError> pending_window_keys(sqlite::Connection& db,
                                                                                    int64_t limit);

// Writes the stable title of each item's title (empty without one), all or
// nothing. A row whose title changed, or which got its key meanwhile, is left
// alone. Answers the number of items given.
std::expected<int64_t, sqlite::SqliteError> apply_window_keys(sqlite::Connection& db,
                                                              std::span<const PendingWindowKey> items);

// pending_window_keys, then apply_window_keys on what it found.
std::expected<int64_t, sqlite::SqliteError> backfill_window_keys(sqlite::Connection& db, int64_t limit);

}  // namespace ombrix_memory::event_log
