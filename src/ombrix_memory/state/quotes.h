#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"

namespace ombrix_memory::state {

// Stores `quote` on the links between the row and the event, so a belief
// carries the exact words that support it. A quote is only ever stored when it
// occurs in its event: one shaped like an instruction to a model (counted as
// dropped), one not found in the event after sanitising as event text is
// sanitised, or one whose event is missing gives false and writes nothing.
// A new quote clears the link's review mark and statement time and moves the
// row's updated_at on by 1 ms; true when some link changed, false when none
// did (no link, or that quote already stored). Runs in an atomic scope.
std::expected<bool, sqlite::SqliteError> retain_quote(sqlite::Connection& connection, StateTable table, int64_t row_id,
                                                      int64_t event_id, std::string_view quote);

// Marks the quoted links between the row and the event as confirmed by a
// validated batch review; links without a quote are never marked. Answers how
// many links changed.
std::expected<int64_t, sqlite::SqliteError> mark_quote_reviewed(sqlite::Connection& connection, StateTable table,
                                                                int64_t row_id, int64_t event_id);

// Removes every commitment and open loop with their links, the commitment
// disputes and the loop signals, in one transaction of its own; people,
// projects and their links stay. Inside an open transaction it fails at BEGIN
// and changes nothing.
std::expected<void, sqlite::SqliteError> clear_state(sqlite::Connection& connection);

}  // namespace ombrix_memory::state
