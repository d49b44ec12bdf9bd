#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Lexical search over the whole capture log: per-concept posting lists from
// the trigram index event_fts and the two-character gram index, intersected
// into at most 1,800 candidates, read back and ranked by BM25 with a boost for
// concepts that name a known person or project. Read-only; caps bound every
// step, and a capped step makes the result incomplete instead of failing.
namespace ombrix_memory::search::events {

// Rows one posting query reads at most.
inline constexpr int64_t kPostingCap = 50'000;

// Called between steps so a caller can cancel a long search; its error ends
// the search.
using Checkpoint = std::function<std::expected<void, sqlite::SqliteError>()>;

// Unix milliseconds, start inclusive, end exclusive.
struct Window {
  int64_t from_ms = 0;
  int64_t to_ms = 0;
};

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

// The events of one concept, newest first.
struct Postings {
  std::vector<int64_t> ids;  // distinct, descending
  uint64_t raw_count = 0;    // rows the index queries returned, before merging and filtering
  bool complete = true;      // no index query reached kPostingCap

  bool operator==(const Postings&) const = default;
};

// The full-text indexes a posting query reads.
enum class Index { Trigram, Grams };

// Up to kPostingCap rowids of `index` matching `expression`, with low_id <=
// rowid <= high_id and, with a window, an event inside it; descending.
std::expected<Postings, sqlite::SqliteError> read_postings(sqlite::Connection& db, Index index,
                                                           std::string_view expression, int64_t low_id,
                                                           int64_t high_id, const std::optional<Window>& window);

// The candidates worth reading back: the intersection of the non-empty lists
// walked from the shortest complete one (at most 1,500), then the 300 best
// partial matches by summed `idf`.
std::vector<int64_t> candidate_ids(std::span<const Postings> lists, std::span<const std::unordered_set<int64_t>> sets,
                                   std::span<const double> idf);

struct EventRow {
  int64_t id = 0;
  int64_t ts = 0;
  std::optional<std::string> window_title;
  std::string content;
};

struct Hydrated {
  std::vector<EventRow> rows;
  uint64_t text_bytes = 0;  // titles and contents read
  bool complete = true;  // false when the 2 MiB text budget stopped the reads
};

// The rows of `ids` that exist, read 100 at a time until 2 MiB of text is read.
std::expected<Hydrated, sqlite::SqliteError> hydrate(sqlite::Connection& db, std::span<const int64_t> ids);

// The events best matching `query`, at most `limit`, restricted to `window`
// and to `admitted` when given. With `admitted`, a result a cap may have
// truncated is an interrupted error rather than a silently short list.
std::expected<EventSearchResult, sqlite::SqliteError> search_events_inner(
    sqlite::Connection& db, std::string_view query, const std::optional<Window>& window, size_t limit,
    const std::optional<std::set<int64_t>>& admitted, const Checkpoint& checkpoint);

}  // namespace ombrix_memory::search::events
