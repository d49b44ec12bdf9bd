#pragma once

#include <cstdint>
#include <string>
#include <utility>

// Local calendar days of instants, with the process's local offset from UTC
// (ombrix_memory::due's provider).
namespace ombrix_core::daemon::briefs {

// "YYYY-MM-DD" of the local day that holds `unix_ms`.
std::string local_date_string(int64_t unix_ms);

// The starts (unix ms) of the local day before the one that holds `unix_ms`,
// and of that day itself.
std::pair<int64_t, int64_t> local_day_bounds(int64_t unix_ms);

}  // namespace ombrix_core::daemon::briefs
