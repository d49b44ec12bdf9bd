#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::meeting_recaps {

// Generated minutes for a session.
struct GeneratedMinutes {
  std::string_view summary;
  std::string_view decisions;     // JSON text
  std::string_view next_actions;  // JSON text
  std::optional<std::string_view> sections;
  std::string_view model;
};

// Each write below ends with project_recap, inside the write's own unit, so
// search never serves minutes older than the stored ones.

// Stores generated minutes, replacing earlier generated ones (and their
// evidence). A summary shaped like an instruction is dropped (counted): a
// first save stores it empty, a later one keeps the stored summary; an empty
// summary never replaces a stored one. Minutes the user edited are left
// exactly as they are, and the call still succeeds.
std::expected<void, sqlite::SqliteError> save(sqlite::Connection& connection, int64_t session_id,
                                              const GeneratedMinutes& minutes, int64_t now);

// `save` and the transcript passages that support the minutes, as one unit
// that nests in the caller's transaction: never minutes without their evidence.
std::expected<void, sqlite::SqliteError> save_with_evidence(sqlite::Connection& connection, int64_t session_id,
                                                            const GeneratedMinutes& minutes, std::string_view evidence,
                                                            int64_t now);

// The user's edit. Given fields replace the stored ones, absent ones stay; the
// recap becomes the user's version (edited now, evidence cleared). A meeting
// without minutes gets a recap by "user" with "[]" for lists not given. The
// texts are stored as given: the caller validates them.
struct MinutesEdit {
  std::optional<std::string_view> summary;
  std::optional<std::string_view> decisions;
  std::optional<std::string_view> next_actions;
};
std::expected<void, sqlite::SqliteError> edit(sqlite::Connection& connection, int64_t session_id,
                                              const MinutesEdit& change, int64_t now);

// Brings the search document of the session's recap in line with the stored
// minutes. A session without a recap is an error (no rows); a failed rebuild
// is not: the recap's journal row keeps its old document withheld for a later
// pass.
std::expected<void, sqlite::SqliteError> project_recap(sqlite::Connection& connection, int64_t session_id, int64_t now);

}  // namespace ombrix_memory::meeting_recaps
