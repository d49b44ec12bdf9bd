#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ombrix_memory/sqlite/connection.h"
#include "ombrix_memory/sqlite/error.h"

namespace ombrix_memory::meeting_recaps {

// How many earlier same-title meetings are looked at for a series match.
inline constexpr int64_t kSeriesCandidates = 8;

// The recap template the user chose for the session; none for the default.
std::expected<std::optional<std::string>, sqlite::SqliteError> session_template(sqlite::Connection& connection,
                                                                                int64_t session_id);

// The latest earlier recapped meeting of the same recurring calendar series,
// so that minutes can refer back to it: the same title (ignoring ASCII case
// and surrounding spaces) and at least one invited address in common besides
// the user's own. The same title alone is not a series.
std::expected<std::optional<int64_t>, sqlite::SqliteError> previous_in_series(sqlite::Connection& connection,
                                                                              int64_t session_id);

}  // namespace ombrix_memory::meeting_recaps
