#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// The note the user types during a meeting: one document per session,
// overwritten whole on every save, stored exactly as typed.
namespace ombrix_memory::session_notes {

// The note's body; none when the session never had a note.
std::expected<std::optional<std::string>, sqlite::SqliteError> get(sqlite::Connection& connection, int64_t session_id);

// Replaces the session's note (the last save wins) and brings the note's
// search document in line (a failure there is left to the journal). An empty
// body is an empty note, not a deletion; an unknown session fails on its
// foreign key.
std::expected<void, sqlite::SqliteError> save(sqlite::Connection& connection, int64_t session_id, std::string_view body,
                                              int64_t now);

}  // namespace ombrix_memory::session_notes
