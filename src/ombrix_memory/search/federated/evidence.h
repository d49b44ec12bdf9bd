#pragma once

#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <string_view>

#include "ombrix_memory/search/federated/evidence_id.h"
#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/sql_literal.h"

// Gathering the evidence behind a candidate, and proving evidence ids
// against the rows that still exist.
namespace ombrix_memory::search::federated {

// Runs `sql`, which takes exactly one parameter (bound to `id`) and lists row
// ids in its first column, and adds each as evidence of `kind`. A statement
// with another number of parameters is refused.
std::expected<void, sqlite::SqliteError> collect_numeric_evidence(sqlite::Connection& connection,
                                                                  sqlite::SqlLiteral sql, int64_t id,
                                                                  EvidenceKind kind, EvidenceSet& evidence);

// Adds to `found`, as evidence of `kind`, the ids that exist in `table`.
// At most 900 ids are bound to one statement; more than 900 event ids are
// proved by one range scan of the event log instead. Ids added before an
// error stay added.
std::expected<void, sqlite::SqliteError> resolve_numeric_evidence(sqlite::Connection& connection,
                                                                  sqlite::SqlLiteral table,
                                                                  const std::set<int64_t>& ids, EvidenceKind kind,
                                                                  EvidenceSet& found);

// Adds to `found` the brief dates that have a brief.
std::expected<void, sqlite::SqliteError> resolve_text_evidence(sqlite::Connection& connection,
                                                               const std::set<std::string>& dates,
                                                               EvidenceSet& found);

}  // namespace ombrix_memory::search::federated
