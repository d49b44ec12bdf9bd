#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "ombrix_memory/sqlite/connection.h"

namespace ombrix_memory::calendar {

// Names of the people invited to the session's calendar occurrence, in
// invitation order, the user left out: the display name of the known person
// with that address when there is one, else the name on the invitation. Names
// differing only in ASCII case are given once. Empty without an occurrence.
std::expected<std::vector<std::string>, sqlite::SqliteError> session_attendee_names(sqlite::Connection& connection,
                                                                                    int64_t session_id);

// The user's own address as the calendars know it: of the addresses marked as
// the user's, the one on the most invitations, ties going to the latest.
std::expected<std::optional<std::string>, sqlite::SqliteError> self_email(sqlite::Connection& connection);

}  // namespace ombrix_memory::calendar
