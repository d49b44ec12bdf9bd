#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/events/search.h"
#include "ombrix_memory/search/events/window.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The meeting lane: meeting recaps and transcript lines scored by BM25 in
// memory and folded into one hit per meeting session.
namespace ombrix_memory::search::retrieval {

struct MeetingSearchHit {
  std::string text = {};  // never empty
  std::optional<std::string> title = {};
  int64_t session_id = 0;
  int64_t started_at = 0;  // unix ms
  double score = 0;

  friend bool operator==(const MeetingSearchHit&, const MeetingSearchHit&) = default;
};

// A limit on one meeting search: spent once `counter` (advanced by the owner)
// reaches `max_count` or the monotonic clock reaches `deadline`.
struct MeetingBudget {
  std::chrono::steady_clock::time_point deadline = {};
  uint64_t max_count = 0;
  const std::atomic<uint64_t>* counter = nullptr;
};

// Success without a budget or with one not spent; otherwise the database's
// interrupted failure.
std::expected<void, sqlite::SqliteError> check_meeting_budget(const std::optional<MeetingBudget>& budget);

// The meeting sessions (kind meeting or call) matching `query`, at most
// `limit`, best first (then later start, then smaller id). A session scores
// its recap's BM25 score (1 for a query about meetings as such) plus half the
// score of each matching transcript line. `window` keeps sessions started in
// it; `admitted` restricts the sessions, and an empty one finds nothing.
std::expected<std::vector<MeetingSearchHit>, sqlite::SqliteError> search_meetings_in(
    sqlite::Connection& connection, std::string_view query, const std::optional<events::Window>& window,
    size_t limit, const std::optional<MeetingBudget>& budget, const std::optional<std::set<int64_t>>& admitted,
    const events::Checkpoint& check);

// The admitted search: only `admitted` sessions, no budget, with a check before and after.
std::expected<std::vector<MeetingSearchHit>, sqlite::SqliteError> search_meetings_admitted_in_range(
    sqlite::Connection& connection, std::string_view query, const std::optional<events::Window>& window,
    size_t limit, const std::set<int64_t>& admitted, const events::Checkpoint& check);

}  // namespace ombrix_memory::search::retrieval
