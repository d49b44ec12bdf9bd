#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_memory/session/session.h"
#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::session {

std::expected<std::optional<Session>, sqlite::SqliteError> get(sqlite::Connection& connection, int64_t session_id);

// Meetings only (never calls or focus sessions), newest id first, at most
// `limit`. Pass the smallest id of a page as `before_id` for the next one.
std::expected<std::vector<Session>, sqlite::SqliteError> recent_meetings(sqlite::Connection& connection,
                                                                         std::optional<int64_t> before_id,
                                                                         int64_t limit);

// Ids of the sessions that started in [from, to], by start then id. A session
// still open that started before `from` is not among them.
std::expected<std::vector<int64_t>, sqlite::SqliteError> active_between(sqlite::Connection& connection, int64_t from,
                                                                        int64_t to);

// (event id, content) of the session's events, by time then id.
std::expected<std::vector<std::pair<int64_t, std::string>>, sqlite::SqliteError> event_texts(
    sqlite::Connection& connection, int64_t session_id);

// The distinct sessions those events belong to, ascending. The caller keeps the
// list within SQLite's limit on bound parameters.
std::expected<std::vector<int64_t>, sqlite::SqliteError> session_ids_for_events(sqlite::Connection& connection,
                                                                                std::span<const int64_t> event_ids);

struct SessionSummary {
  int64_t session_id = 0;
  std::string thread_key;  // empty when the session has none
  std::string summary;

  bool operator==(const SessionSummary&) const = default;
};

// The summaries of those sessions that have one, by id. The caller keeps the
// list within SQLite's limit on bound parameters.
std::expected<std::vector<SessionSummary>, sqlite::SqliteError> summaries_for_sessions(
    sqlite::Connection& connection, std::span<const int64_t> session_ids);

}  // namespace ombrix_memory::session
