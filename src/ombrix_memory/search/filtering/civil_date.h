#pragma once

#include <cstdint>

// Proleptic Gregorian calendar arithmetic on day counts since 1970-01-01.
namespace ombrix_memory::search::filtering {

struct CivilDate {
  int64_t year = 0;
  int month = 1;        // 1 to 12
  int day = 1;          // 1 to 31
  int day_of_year = 0;  // 0 for 1 January
  int weekday = 0;      // 0 Monday ... 6 Sunday

  bool operator==(const CivilDate&) const = default;
};

CivilDate civil_from_days(int64_t days);

// a / b rounded towards minus infinity.
constexpr int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool is_leap_year(int64_t year);

// The length of the month before `month` of `year` (December of the year
// before for January).
int days_in_month(int64_t year, int month);

}  // namespace ombrix_memory::search::filtering
