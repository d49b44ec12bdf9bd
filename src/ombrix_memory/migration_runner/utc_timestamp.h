#pragma once

#include <chrono>
#include <string>

namespace ombrix_memory::migration_runner {

// `moment` as an RFC 3339 date-time in UTC with exactly six fractional digits,
// for example "2026-12-17T18:20:00.123456Z" (finer precision is truncated).
// Being fixed-width, these texts sort in time order for years 0 to 9999.
std::string rfc3339_utc(std::chrono::system_clock::time_point moment);

}  // namespace ombrix_memory::migration_runner
