#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/search_documents/error.h"
#include "ombrix_memory/search_documents/projection_counts.h"
#include "ombrix_memory/sqlite/connection.h"

// The one walk over every source row that gives rows older than the
// projection their documents: table after table (people, projects,
// commitments, open_loops, threads, sessions, meeting_recaps, session_notes,
// briefs, lessons), each with a rowid cursor in
// `search_document_backfill_state` that only moves forward, so a walk cut
// short goes on where it stopped. One call is one bounded slice on the
// caller's connection; it takes no lock and opens no transaction beyond each
// rebuild's own scope, so the caller may let others at the database between calls.
namespace ombrix_memory::search_documents {

// Ensures the projection's schema, then journals, rebuilds and passes at
// most `limit` source rows (see effective_limit) at the caller's time `now`.
// A table found exhausted on the way is marked complete without using the
// limit. A rebuild that fails counts as failed and the walk moves past it:
// the row's journal entry stays for the reconcile pass. Any other error ends
// the slice; the rows before it stay done and the cursor stands right after them.
std::expected<ProjectionCounts, SearchDocumentError> backfill_batch(sqlite::Connection& connection, uint64_t limit,
                                                                    int64_t now);

// Marks the table's walk complete at `now` when no row lies beyond its
// cursor; a row written meanwhile keeps it open. A name outside the ten
// fails with InvalidDocument "backfill_source_table".
std::expected<void, SearchDocumentError> finish_backfill_table_if_exhausted(sqlite::Connection& connection,
                                                                            std::string_view source_table, int64_t now);

}  // namespace ombrix_memory::search_documents
