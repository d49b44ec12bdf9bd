#include "ombrix_memory/search/filtering/civil_date.h"

#include <gtest/gtest.h>

namespace ombrix_memory::search::filtering {
namespace {

TEST(CivilFromDays, KnownDates) {
  EXPECT_EQ(civil_from_days(0), (CivilDate{1970, 1, 1, 0, 3}));
  EXPECT_EQ(civil_from_days(20804), (CivilDate{2026, 12, 17, 350, 3}));
  EXPECT_EQ(civil_from_days(19783), (CivilDate{2024, 3, 1, 60, 4}));
  EXPECT_EQ(civil_from_days(-1), (CivilDate{1969, 12, 31, 364, 2}));
  EXPECT_EQ(civil_from_days(-719'468), (CivilDate{0, 3, 1, 60, 2}));
}

}  // namespace
}  // namespace ombrix_memory::search::filtering
