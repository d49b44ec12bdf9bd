#include "ombrix_core/daemon/briefs/local_day.h"

#include <fmt/format.h>

#include "ombrix_memory/due.h"

namespace ombrix_core::daemon::briefs {

namespace {

constexpr int64_t kDayMs = 86'400'000;

// The start of the local day that holds `unix_ms`: the date's midnight, less
// the offset in force at that instant.
int64_t local_day_start(int64_t unix_ms) {
  const ombrix_memory::due::CivilDate date = ombrix_memory::due::local_date(unix_ms);
  const int64_t midnight_utc = ombrix_memory::due::days_from_civil(date) * kDayMs;
  const int64_t offset_ms = int64_t{ombrix_memory::due::utc_offset_secs(unix_ms)} * 1'000;
  return midnight_utc - offset_ms;
}

}  // namespace

std::string local_date_string(int64_t unix_ms) {
  const ombrix_memory::due::CivilDate date = ombrix_memory::due::local_date(unix_ms);
  return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::pair<int64_t, int64_t> local_day_bounds(int64_t unix_ms) {
  const int64_t today = local_day_start(unix_ms);
  return {local_day_start(today - 1), today};
}

}  // namespace ombrix_core::daemon::briefs
