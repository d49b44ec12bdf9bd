#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ombrix_base/monotonic_clock.h"
#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/search_documents/projection_counts.h"
#include "ombrix_memory/search_documents/source_ref.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/sql_literal.h"

// Working off the repair journal: the sources whose row or evidence changed
// and whose write-time rebuild did not settle them are rebuilt, oldest journal
// row first. One call is one bounded page on the caller's connection; it takes
// no lock and opens no transaction beyond each rebuild's own scope, so the
// caller may let others at the database between pages. What is left stays in
// the journal, so the next call goes on where this one stopped.
namespace ombrix_memory::search_documents {

// Journal rows as listed: the sources in journal order and the id of the last.
struct DirtySources {
  std::optional<int64_t> last_id;  // none when nothing was listed
  std::vector<SourceRef> sources;
};

// The journal rows after `after_id` (from the start without one) that meet
// `condition` (a clause beginning with AND, or empty), in journal order, at
// most effective_limit(limit). A row whose source does not parse fails the call.
std::expected<DirtySources, SearchDocumentError> list_dirty_where(sqlite::Connection& connection,
                                                                  std::optional<int64_t> after_id, uint64_t limit,
                                                                  sqlite::SqlLiteral condition);

// What one page of the reconcile pass did, and whether journal rows remain
// for another page (the page was full, or the budget ended it early).
struct ReconcilePage {
  ProjectionCounts counts;
  bool more = false;

  friend bool operator==(const ReconcilePage&, const ReconcilePage&) = default;
};

// Ensures the projection's schema, then rebuilds the sources of the oldest
// journal rows (at most effective_limit(limit)) at the caller's time `now`.
// With a budget, no source after the first starts once `budget` has passed on
// `clock` since the call began; the first is always attempted. A source that
// cannot settle yet (Deferred) or whose build is refused (Failed) goes to the
// back of the journal, so it never holds the head of the queue. A rebuild
// error ends the page and is returned; its source goes to the back first, so
// a source that fails every time does not keep later ones from their turn.
std::expected<ReconcilePage, SearchDocumentError> reconcile_invalidated_in_budget(
    sqlite::Connection& connection, uint64_t limit, int64_t now, const ombrix_base::MonotonicClock& clock,
    std::optional<std::chrono::milliseconds> budget);

}  // namespace ombrix_memory::search_documents
