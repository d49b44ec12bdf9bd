#include "ombrix_core/bus.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

namespace ombrix_core::bus {
namespace {

TEST(Bus, CapacityIsAtLeastOneAndRoundedUpToAPowerOfTwo) {
  constexpr std::size_t kHalf = std::size_t{1} << (std::numeric_limits<std::size_t>::digits - 1);
  const struct {
    std::size_t requested;
    std::size_t held;
  } cases[] = {{0, 1}, {1, 1}, {64, 64}, {65, 128}, {kHalf - 1, kHalf}, {kHalf, kHalf}};
  for (const auto& c : cases) EXPECT_EQ(Bus(c.requested).capacity(), c.held) << c.requested;
}

TEST(BusDeathTest, ACapacityBeyondHalfTheAddressRangeStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Bus(std::numeric_limits<std::size_t>::max() / 2 + 2), "");
}

}  // namespace
}  // namespace ombrix_core::bus
