#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The gram index over the capture log: one row of short-word terms per event in
// event_grams_fts, kept current on the write path and caught up by maintenance
// from the pending queue and the back-fill cursor, newest events first.
namespace ombrix_memory::search::grams {

// Time one host-filtered maintenance run may take, checked before each event.
inline constexpr std::chrono::milliseconds kFilteredBudget{150};

// Where the host-filtered maintenance keeps its place in the pending queue.
inline constexpr std::string_view kPendingCursorMarker = "search.grams_pending_cursor";

// Events one maintenance batch reads and writes in one transaction.
inline constexpr int64_t kGramPageSize = 256;

// What one maintenance run did.
struct GramMaintenance {
  uint64_t pending_indexed = 0;
  uint64_t backfilled = 0;
  bool backfill_done = false;

  bool operator==(const GramMaintenance&) const = default;
};

// True when the gram tables exist; maintenance is a no-op without them.
std::expected<bool, sqlite::SqliteError> table_present(sqlite::Connection& db);

// Replaces the gram row of `event_id` with `grams` (no row when empty) and
// takes the id off the pending queue.
std::expected<void, sqlite::SqliteError> write_event_grams(sqlite::Connection& db, int64_t event_id,
                                                          std::string_view grams);

// Column 0 of every row of `select`, with ?1 bound to `value` and, when the
// statement has a second parameter, ?2 bound to kGramPageSize.
std::expected<std::vector<int64_t>, sqlite::SqliteError> page_ids(sqlite::Connection& db, std::string_view select,
                                                                  int64_t value);

// Drains the pending queue, then walks the back-fill cursor down, in batches of
// kGramPageSize events each committed on its own, until `budget` has passed on
// `clock`. The budget is checked between batches only, so a run may overshoot by one batch.
std::expected<GramMaintenance, sqlite::SqliteError> maintain_gram_index(sqlite::Connection& db,
                                                                        const ombrix_base::MonotonicClock& clock,
                                                                        std::chrono::milliseconds budget);

// The admission filter of the host access the maintenance job holds: the ids
// among the events matching `predicate` (over the event alias e, with ?1 bound
// to `event_id`) that the host context admits, at most `limit` of them, or the
// filter's error text.
using AdmittedEventIds = std::function<std::expected<std::vector<int64_t>, std::string>(
    sqlite::Connection& db, std::string_view predicate, int64_t event_id, int64_t limit)>;

// Indexes `event_id` when the host admits it; false, writing nothing, when it does not.
// A filter failure is an error without the filter's text.
std::expected<bool, sqlite::SqliteError> index_admitted(sqlite::Connection& db, int64_t event_id,
                                                        const AdmittedEventIds& admitted);

// One page of the pending queue after the marker cursor, then one page of the
// back-fill, indexing only what the host admits, all in one transaction and
// within kFilteredBudget on `clock`. Events the host refuses wait in the
// pending queue; the cursor moves past them and returns to 0 after the last page.
std::expected<GramMaintenance, sqlite::SqliteError> maintain_gram_index_with_filter(
    sqlite::Connection& db, const ombrix_base::MonotonicClock& clock, const AdmittedEventIds& admitted);

}  // namespace ombrix_memory::search::grams

namespace ombrix_memory::search {

// Computes the grams of an event's title and body and writes them, for writers
// that insert events outside the event log's own insert path.
std::expected<void, sqlite::SqliteError> index_event_grams(sqlite::Connection& db, int64_t event_id,
                                                           std::optional<std::string_view> title,
                                                           std::optional<std::string_view> body);

}  // namespace ombrix_memory::search
