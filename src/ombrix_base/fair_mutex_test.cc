#include "ombrix_base/fair_mutex.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "ombrix_base/sync_point.h"

namespace ombrix_base {
namespace {

TEST(FairMutex, WaitersGetTheLockInArrivalOrderEvenWhenTheHolderComesStraightBack) {
  if (!sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  sync_point::Scope scope;
  FairMutex mutex;
  std::mutex order_mutex;
  std::vector<int> order;
  auto take = [&](int who) {
    std::lock_guard held(mutex);
    std::lock_guard record(order_mutex);
    order.push_back(who);
  };

  mutex.lock();
  std::thread first(take, 1);
  scope.await("fair_mutex.lock:queued", 1);
  std::thread second(take, 2);
  scope.await("fair_mutex.lock:queued", 2);
  // The holder lets go and asks again at once: with a plain mutex it could take the lock back.
  mutex.unlock();
  take(0);
  first.join();
  second.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 0}));
}

TEST(FairMutex, TryLockNeverOvertakesAWaiterAndKnowsItsHolder) {
  if (!sync_point::kCompiledIn) GTEST_SKIP() << "this build has no sync points";
  sync_point::Scope scope;
  scope.order("test.main:tried", "test.waiter:holding");
  FairMutex mutex;
  EXPECT_FALSE(mutex.held_by_this_thread());
  mutex.lock();
  EXPECT_TRUE(mutex.held_by_this_thread());
  bool held_in_waiter = false;
  std::thread waiter([&] {
    std::lock_guard held(mutex);
    OMBRIX_SYNC_POINT("test.waiter:holding");
    held_in_waiter = mutex.held_by_this_thread();
  });
  scope.await("fair_mutex.lock:queued");
  mutex.unlock();
  // The lock went straight to the waiter, so it is never free for a try in between.
  EXPECT_FALSE(mutex.try_lock());
  EXPECT_FALSE(mutex.held_by_this_thread());
  OMBRIX_SYNC_POINT("test.main:tried");
  waiter.join();
  EXPECT_TRUE(held_in_waiter);
  EXPECT_TRUE(mutex.try_lock());
  mutex.unlock();
}

}  // namespace
}  // namespace ombrix_base
