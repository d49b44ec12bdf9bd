#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/checkpoint.h"
#include "ombrix_memory/search/events/window.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Lexical search over the whole capture log: per-concept posting lists from
// the trigram index event_fts and the two-character gram index, intersected
// into at most 1,800 candidates, read back and ranked by BM25 with a boost for
// concepts that name a known person or project. Read-only; caps bound every
// step, and a capped step makes the result incomplete instead of failing.
namespace ombrix_memory::search::events {

// The lane's callers name its cancellation check from here as well.
using search::Checkpoint;

struct EventHit {
  int64_t event_id = 0;
  double score = 0;  // negated BM25: lower is better

  bool operator==(const EventHit&) const = default;
};

struct EventSearchResult {
  std::vector<EventHit> hits;  // best first
  uint64_t postings_us = 0;
  uint64_t posting_rows = 0;
  uint64_t hydrate_us = 0;
  uint64_t hydrated_rows = 0;
  uint64_t hydrated_bytes = 0;
  uint64_t rank_us = 0;
  uint64_t boost_us = 0;
  bool complete = true;  // no cap may have hidden a match
};

// The events best matching `query`, at most `limit`, restricted to `window`
// and to `admitted` when given. With `admitted`, a result a cap may have
// truncated is an interrupted error rather than a silently short list.
std::expected<EventSearchResult, sqlite::SqliteError> search_events_in(
    sqlite::Connection& db, std::string_view query, const std::optional<Window>& window, size_t limit,
    const std::optional<std::set<int64_t>>& admitted, const Checkpoint& checkpoint);

}  // namespace ombrix_memory::search::events
