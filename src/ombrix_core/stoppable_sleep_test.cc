#include "ombrix_core/stoppable_sleep.h"

#include <gtest/gtest.h>

#include <thread>

namespace ombrix_core {
namespace {

TEST(StoppableSleepTest, AStopEndsEvenAnHourAtOnce) {
  std::stop_source stop;
  EXPECT_TRUE(sleep_unless_stopped(std::chrono::seconds(0), stop.get_token()));
  std::jthread stopper([&] { stop.request_stop(); });
  EXPECT_FALSE(sleep_unless_stopped(std::chrono::hours(1), stop.get_token()));
}

}  // namespace
}  // namespace ombrix_core
