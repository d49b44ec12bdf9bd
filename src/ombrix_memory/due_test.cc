#include "ombrix_memory/due.h"

#include <gtest/gtest.h>

namespace ombrix_memory::due {
namespace {

int32_t plus_nine_hours(int64_t) { return 9 * 3600; }
int32_t minus_five_hours(int64_t) { return -5 * 3600; }

TEST(LocalOffset, IsUtcUntilInstalledAndKeepsTheFirstProvider) {
  EXPECT_EQ(local_offset_secs(0), 0);
  EXPECT_TRUE(install_offset_provider(plus_nine_hours));
  EXPECT_FALSE(install_offset_provider(minus_five_hours));
  EXPECT_EQ(local_offset_secs(1'700'000'000'000), 9 * 3600);
}

}  // namespace
}  // namespace ombrix_memory::due
