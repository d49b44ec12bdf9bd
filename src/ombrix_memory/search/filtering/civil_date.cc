#include "ombrix_memory/search/filtering/civil_date.h"

#include <array>
#include <cstddef>

namespace ombrix_memory::search::filtering {
namespace {

constexpr std::array<int, 12> kDaysBeforeMonth = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr std::array<int, 12> kMonthLength = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

}  // namespace

bool is_leap_year(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

CivilDate civil_from_days(int64_t days) {
  // Eras of 400 years counted from 0000-03-01, so the leap day ends each year.
  const int64_t shifted = days + 719'468;
  const int64_t era = floor_div(shifted, 146'097);
  const int64_t day_of_era = shifted - era * 146'097;
  const int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const int64_t day_of_march_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t march_month = (5 * day_of_march_year + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(day_of_march_year - (153 * march_month + 2) / 5 + 1);
  date.month = static_cast<int>(march_month < 10 ? march_month + 3 : march_month - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  date.day_of_year = date.day - 1 + kDaysBeforeMonth[static_cast<std::size_t>(date.month - 1)] +
                     (date.month > 2 && is_leap_year(date.year) ? 1 : 0);
  date.weekday = static_cast<int>(((days + 3) % 7 + 7) % 7);
  return date;
}

int days_in_month(int64_t year, int month) {
  const int previous = month == 1 ? 12 : month - 1;
  const int64_t previous_year = month == 1 ? year - 1 : year;
  if (previous == 2 && is_leap_year(previous_year)) return 29;
  return kMonthLength[static_cast<std::size_t>(previous - 1)];
}

}  // namespace ombrix_memory::search::filtering
