#pragma once

#include <cstdint>

// Local calendar days of event times need the local offset from UTC, which
// only the programs know how to read; they install it once per process.
namespace ombrix_memory::due {

// The local offset from UTC, in seconds, at an instant in unix milliseconds.
using OffsetProvider = int32_t (*)(int64_t unix_ms);

// Installs `provider` if none is installed yet; a later call changes nothing.
// Answers whether this call installed it.
bool install_offset_provider(OffsetProvider provider);

// The installed provider's offset at `unix_ms`, or 0 (UTC) while none is installed.
int32_t utc_offset_secs(int64_t unix_ms);

// A date of the proleptic Gregorian calendar.
struct CivilDate {
  int32_t year = 1970;
  uint32_t month = 1;  // 1 to 12
  uint32_t day = 1;    // 1 to 31

  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// Days since 1970-01-01 (day 0) of a date; the input is not checked, so
// month 13 or 31 April give the arithmetic result.
int64_t days_from_civil(CivilDate date);

// The date of a day number.
CivilDate civil_from_days(int64_t days);

// The date of the local day that holds `unix_ms`, with the installed
// provider's offset at that instant. Floors, so instants before 1970 fall on
// the earlier day.
CivilDate local_date(int64_t unix_ms);

}  // namespace ombrix_memory::due
