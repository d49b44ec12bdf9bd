#include "ombrix_base/sync_point.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ombrix_base::sync_point {
namespace {

class SyncPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  }
};

TEST_F(SyncPointTest, OrderedPointsForceTheInterleavingAndCallbacksRunWhereThePointIs) {
  Scope scope;
  std::vector<std::string> seen;  // written only by the thread that passes a point, in the forced order
  scope.order("test.first:done", "test.second:start");
  scope.on("test.first:done", [&] { seen.push_back("first"); });
  scope.on("test.second:start", [&] { seen.push_back("second"); });

  std::thread second([] { OMBRIX_SYNC_POINT("test.second:start"); });
  std::thread first([] { OMBRIX_SYNC_POINT("test.first:done"); });
  second.join();
  first.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(scope.passes("test.second:start"), 1);
}

TEST_F(SyncPointTest, AwaitCountsPassesAndAThrowingCallbackLeavesThePointUnpassed) {
  Scope scope;
  scope.on("test.throws", [] { throw std::runtime_error("from the callback"); });
  EXPECT_THROW(OMBRIX_SYNC_POINT("test.throws"), std::runtime_error);
  EXPECT_EQ(scope.passes("test.throws"), 0);

  std::thread passer([] {
    for (int i = 0; i < 3; ++i) OMBRIX_SYNC_POINT("test.counted");
  });
  scope.await("test.counted", 3);
  EXPECT_EQ(scope.passes("test.counted"), 3);
  passer.join();
}

TEST_F(SyncPointTest, EndingTheScopeReleasesAWaiterAndLaterPointsDoNothing) {
  std::thread waiter;
  {
    Scope scope;
    scope.order("test.never", "test.waiting");
    waiter = std::thread([] { OMBRIX_SYNC_POINT("test.waiting"); });
  }
  waiter.join();  // would hang if the waiter were still held
  OMBRIX_SYNC_POINT("test.waiting");
  Scope next;
  EXPECT_EQ(next.passes("test.waiting"), 0);
}

}  // namespace
}  // namespace ombrix_base::sync_point
