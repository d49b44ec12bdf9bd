#include "ombrix_desktop/bootstrap/service_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "ombrix_core/stoppable_sleep.h"

namespace ombrix_desktop::bootstrap {
namespace {

using namespace std::chrono_literals;

TEST(ServiceThreads, ServicesWaitingOutTheirHourEndAtOnceWhenStopped) {
  std::atomic<int> ended{0};
  ServiceThreads threads;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(threads.spawn([&ended](std::stop_token stop) {
      if (!ombrix_core::sleep_unless_stopped(std::chrono::hours(1), stop)) ended.fetch_add(1);
    }));
  }
  EXPECT_TRUE(threads.stop_and_join(5s));
  EXPECT_EQ(ended.load(), 3) << "every service was stopped in its wait and joined";
}

TEST(ServiceThreads, AServiceStillAtWorkPastTheBoundIsReportedAndLeftToRunOn) {
  auto release = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::future<void> service_ended = ended->get_future();
  ServiceThreads threads;
  ASSERT_TRUE(threads.spawn([released, ended](std::stop_token) {
    released.wait();  // a copy that does not look at its stop request
    ended->set_value();
  }));
  ASSERT_TRUE(threads.spawn([](std::stop_token stop) { ombrix_core::sleep_unless_stopped(std::chrono::hours(1), stop); }));

  EXPECT_FALSE(threads.stop_and_join(50ms));
  EXPECT_EQ(service_ended.wait_for(0s), std::future_status::timeout);
  release->set_value();
  EXPECT_EQ(service_ended.wait_for(10s), std::future_status::ready) << "it kept running and ended on its own";
}

}  // namespace
}  // namespace ombrix_desktop::bootstrap
