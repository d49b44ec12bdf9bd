#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

// Meetings left open when the application stopped mid-recording: closing them at
// the next start, handing each out once for a recap, and telling the user once.
// A recovery row goes recovered -> attempted (claim) -> announced (notices) and
// leaves with its session.
//
// close_abandoned, claim and notices each run in a transaction of their own and
// either complete or change nothing.
namespace ombrix_memory::meeting_recovery {

// Closes every session of any kind that is open and started strictly before
// `cutoff`, at its last sign of activity (its start, its latest transcript line
// or its note's last save, whichever is latest), and records the meetings and
// calls among them for recovery. Answers the closed ids in the order read.
std::expected<std::vector<int64_t>, sqlite::SqliteError> close_abandoned(sqlite::Connection& connection,
                                                                         int64_t cutoff, int64_t now);

// The recovered sessions whose recap is to be generated now: ended, never
// attempted and without a recap. Each is handed out once only, so a crash
// during generation never leads to a second automatic attempt.
std::expected<std::vector<int64_t>, sqlite::SqliteError> claim(sqlite::Connection& connection);

// The titles of the attempted meetings not yet announced, marking them
// announced. A title may be absent; the caller words the notice.
std::expected<std::vector<std::optional<std::string>>, sqlite::SqliteError> notices(sqlite::Connection& connection);

// Whether notices() has anything to tell; one read, no transaction.
std::expected<bool, sqlite::SqliteError> has_notices(sqlite::Connection& connection);

}  // namespace ombrix_memory::meeting_recovery
