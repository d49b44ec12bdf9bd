#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"
#include "ombrix_memory/state/table.h"
#include "ombrix_memory/state_edit/clean_text.h"
#include "ombrix_memory/state_edit/requests.h"

// The user's own corrections of the world model. A row the user creates or
// updates is pinned (confidence 1.0, `user_pinned`, `user_edited_at`): it is
// the user's reading, and no automatic pass writes over it. Rewording it (a
// name, summary or description) also sets `wording_edited`, so readers stop
// taking the old evidence as proof of the text. A deleted or reworded belief
// is suppressed (suppressions.h), so the extraction does not bring it back.
//
// Each edit runs in a savepoint of its own inside the caller's transaction and
// then refreshes the row's search document, best effort.
namespace ombrix_memory::state_edit {

// How an edit ended when the memory did not fail: its result, or the refusal
// that kept it from writing anything.
template <class T>
using EditOutcome = std::expected<T, Refusal>;

// Whether `status` is one the table accepts, exactly as spelt: a project's
// "active", "waiting", "paused" or "done"; a commitment's "open", "done",
// "overdue" or "cancelled"; an open loop's "open" or "closed". A person has none.
bool valid_status(state::StateTable table, std::string_view status);

// Writes a pinned commitment ("mine", "open") or open loop ("other", "open")
// with the cleaned description and no provenance, and answers its id; none,
// with nothing written, when `person_id` names no person. Refusals: "invalid
// empty text", "invalid text too long" (over 4000 characters); a request the
// parser would have refused ("invalid table", "invalid field for table").
std::expected<EditOutcome<std::optional<int64_t>>, sqlite::SqliteError> create_state(sqlite::Connection& connection,
                                                                                     const StateCreateRequest& request,
                                                                                     int64_t now);

// Applies `patch` to the row and pins it; answers false, with nothing written,
// when no row has the id. Refusals, the first that applies: "invalid empty
// edit", "invalid field for table", "invalid status", then the cleaning of the
// texts: "invalid empty text", "invalid text too long" (a name over 512
// characters, a summary or description over 4000, a list entry over 200, a
// channel over 40), "invalid too many entries" (a list of more than 20 after
// dropping blanks and repeats). A new description suppresses the old one.
std::expected<EditOutcome<bool>, sqlite::SqliteError> update_state(sqlite::Connection& connection,
                                                                   state::StateTable table, int64_t id,
                                                                   const StatePatch& patch, int64_t now);

// Removes the row (remove_state_row) and suppresses its identity text as of
// `now`; answers false, with nothing written, when no row has the id. A person
// or project without an extraction key leaves no suppression.
std::expected<bool, sqlite::SqliteError> delete_state(sqlite::Connection& connection, state::StateTable table,
                                                      int64_t id, int64_t now);

}  // namespace ombrix_memory::state_edit
