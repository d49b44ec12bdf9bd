#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/sqlite/sql_literal.h"
#include "ombrix_memory/state/admitted.h"
#include "ombrix_memory/state/rows.h"

// Commitments and open loops as briefs, the evening wrap, chat context, inline
// writing and the servers read them: only rows still supported by evidence or
// pinned by the user. Rows and their evidence are read inside one deferred
// read scope, so both come from one snapshot.
namespace ombrix_memory::state {

// Same-day rows first, then the newest evidence, then the highest id.
inline constexpr sqlite::SqlLiteral kDisplayOrder = "(horizon IS 'same_day') DESC, last_evidence_at DESC, id DESC";

// At most `limit` commitments (a negative limit gives none) matching `filter`
// and inside the admitted set, in display order, unsupported rows left out
// after the window is taken. `filter` is a condition over the table's columns
// that must use ?1, bound to `parameter` (write "?1 = 1" and pass 1 when no
// parameter is needed); a filter without ?1 fails with InvalidParameterCount.
// An unpinned commitment in an open dispute with another live commitment shows
// at most 0.79; the stored confidence stays.
std::expected<std::vector<CommitmentRow>, sqlite::SqliteError> commitments_where_limit_admitted(
    sqlite::Connection& connection, sqlite::SqlLiteral filter, int64_t parameter,
    const std::optional<AdmittedIds>& admitted, int64_t limit);

// As for commitments, in the caller's `order` (an ordering over the table's
// columns, usually kDisplayOrder). Under an admitted set no counterparty
// address is read.
std::expected<std::vector<OpenLoopRow>, sqlite::SqliteError> open_loops_where_limit_admitted(
    sqlite::Connection& connection, sqlite::SqlLiteral filter, int64_t parameter, sqlite::SqlLiteral order,
    const std::optional<AdmittedIds>& admitted, int64_t limit);

// One row by id, aged, merged or not; none when absent or unsupported.
std::expected<std::optional<CommitmentRow>, sqlite::SqliteError> get_commitment(sqlite::Connection& connection,
                                                                                int64_t id);
std::expected<std::optional<OpenLoopRow>, sqlite::SqliteError> get_open_loop(sqlite::Connection& connection,
                                                                             int64_t id);

// Every live (neither aged nor merged) admitted row, whatever its status, in display order.
std::expected<std::vector<CommitmentRow>, sqlite::SqliteError> list_commitments(sqlite::Connection& connection);
std::expected<std::vector<OpenLoopRow>, sqlite::SqliteError> list_open_loops(sqlite::Connection& connection);

}  // namespace ombrix_memory::state
