#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

// What the user deleted or reworded stays gone: a suppression keeps the digest
// of a belief's identity text (never the text), so that the extraction does not
// bring the belief back from the same old evidence. Evidence from after the
// suppression is something said again, and counts as usual.
//
// The identity text is what the extraction would derive the belief from again:
// the description of a commitment or an open loop, the extraction key of a
// person or a project.
namespace ombrix_memory::state_edit {

enum class SuppressionReason { Deleted, Edited };

// 16 lower-case hex digits of XXH64 (seed 0) over the table name, U+001F and
// the identity text without white space at its ends. Nothing else is
// normalised: letter case and inner spacing make another belief.
std::string suppression_digest(state::StateTable table, std::string_view identity_text);

// Records that the belief is suppressed as of `at`. Suppressing it again takes
// the new reason, and the later of the two times: a suppression never moves
// back in time.
std::expected<void, sqlite::SqliteError> suppress(sqlite::Connection& connection, state::StateTable table,
                                                  std::string_view identity_text, SuppressionReason reason, int64_t at);

// Whether a belief drawn from evidence of time `evidence_ts` (the event's
// `ts`, see event_ts) is suppressed: evidence at or before the suppression is.
// Callers pass the identity text as they would store it, after the storage sanitiser.
std::expected<bool, sqlite::SqliteError> is_suppressed(sqlite::Connection& connection, state::StateTable table,
                                                       std::string_view identity_text, int64_t evidence_ts);

}  // namespace ombrix_memory::state_edit
