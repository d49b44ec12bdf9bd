#include "ombrix_memory/due.h"

#include <gtest/gtest.h>

#include "ombrix_memory/testing/local_offset.h"

namespace ombrix_memory::due {
namespace {

using testing::ScopedLocalOffset;

int32_t minus_five_hours(int64_t) { return -5 * 3600; }

TEST(LocalOffset, KeepsTheFirstProvider) {
  ScopedLocalOffset nine_hours_east(9 * 3600);
  EXPECT_FALSE(install_offset_provider(minus_five_hours));
  EXPECT_EQ(utc_offset_secs(1'700'000'000'000), 9 * 3600);
}

TEST(CivilDays, ConvertBothWaysAcrossErasAndLeapDays) {
  struct Case {
    int64_t days;
    CivilDate date;
  };
  const Case cases[] = {
      {0, {1970, 1, 1}},        {-1, {1969, 12, 31}},     {59, {1970, 3, 1}},
      {11'016, {2000, 2, 29}},  {11'017, {2000, 3, 1}},   {-719'468, {0, 3, 1}},
      {-719'469, {0, 2, 29}},   {19'782, {2024, 2, 29}},  {2'932'896, {9999, 12, 31}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(civil_from_days(c.days), c.date) << c.days;
    EXPECT_EQ(days_from_civil(c.date), c.days) << c.days;
  }
  EXPECT_EQ(days_from_civil({2023, 2, 29}), days_from_civil({2023, 3, 1}));
}

TEST(LocalDate, FollowsTheInstalledOffsetAndFloorsBefore1970) {
  const int64_t utc_23h_on_2024_03_09 = days_from_civil({2024, 3, 9}) * 86'400'000 + 23 * 3'600'000;
  {
    ScopedLocalOffset utc(0);
    EXPECT_EQ(local_date(utc_23h_on_2024_03_09), (CivilDate{2024, 3, 9}));
    EXPECT_EQ(local_date(-1), (CivilDate{1969, 12, 31}));
  }
  {
    ScopedLocalOffset tokyo(9 * 3600);
    EXPECT_EQ(local_date(utc_23h_on_2024_03_09), (CivilDate{2024, 3, 10}));
  }
  {
    ScopedLocalOffset new_york(-5 * 3600);
    EXPECT_EQ(local_date(utc_23h_on_2024_03_09 - 19 * 3'600'000), (CivilDate{2024, 3, 8}));
  }
}

}  // namespace
}  // namespace ombrix_memory::due
