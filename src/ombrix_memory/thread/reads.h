#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::thread {

// A thread as the list reads return it.
struct ThreadRow {
  int64_t id = 0;
  std::string thread_key;
  std::string source;
  std::optional<std::string> title;
  int64_t last_activity_at = 0;
  int64_t event_count = 0;

  friend bool operator==(const ThreadRow&, const ThreadRow&) = default;
};

struct ThreadEvent {
  int64_t id = 0;
  int64_t ts = 0;
  std::string content;

  friend bool operator==(const ThreadEvent&, const ThreadEvent&) = default;
};

struct ThreadEventText {
  int64_t id = 0;
  std::string content;

  friend bool operator==(const ThreadEventText&, const ThreadEventText&) = default;
};

// The `limit` threads with the latest activity, latest first.
std::expected<std::vector<ThreadRow>, sqlite::SqliteError> recent(sqlite::Connection& db, int64_t limit);

// The thread's latest `limit` events (by ts, then id), oldest of them first.
std::expected<std::vector<ThreadEvent>, sqlite::SqliteError> recent_events(sqlite::Connection& db,
                                                                           std::string_view thread_key, int64_t limit);

// The ids of the thread's latest `limit` events, latest first.
std::expected<std::vector<int64_t>, sqlite::SqliteError> recent_event_ids(sqlite::Connection& db,
                                                                          std::string_view thread_key, int64_t limit);

// Threads whose last activity lies in [from_ms, to_ms], earliest activity first.
std::expected<std::vector<ThreadRow>, sqlite::SqliteError> active_between(sqlite::Connection& db, int64_t from_ms,
                                                                          int64_t to_ms);

// Every event of the thread, in time order.
std::expected<std::vector<ThreadEventText>, sqlite::SqliteError> event_texts(sqlite::Connection& db,
                                                                             std::string_view thread_key);

// The thread's summary; none when the thread is unknown or has none yet.
std::expected<std::optional<std::string>, sqlite::SqliteError> get_summary(sqlite::Connection& db,
                                                                           std::string_view thread_key);

// For each thread key, the number of open loops whose provenance names one of
// its events; keys without open loops are absent.
std::expected<std::map<std::string, int64_t>, sqlite::SqliteError> open_loop_counts(sqlite::Connection& db);

}  // namespace ombrix_memory::thread
