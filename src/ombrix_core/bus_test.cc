#include "ombrix_core/bus.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <future>
#include <limits>
#include <optional>
#include <thread>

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

std::optional<int64_t> renamed_id(const Received& received) {
  const auto* event = std::get_if<std::shared_ptr<const BusEvent>>(&received);
  if (!event) return std::nullopt;
  const auto* renamed = std::get_if<MeetingRenamed>(event->get());
  return renamed ? std::optional(renamed->session_id) : std::nullopt;
}

TEST(Bus, EverySubscriberGetsEveryLaterEventInOrderSharedNotCopied) {
  Bus bus(64);
  bus.publish(MeetingRenamed{1});  // nobody listens: gone
  Subscriber first = bus.subscribe();
  Bus copy = bus;
  copy.publish(MeetingRenamed{2});
  Subscriber second = bus.subscribe();
  bus.publish(MeetingTranscriptEdited{3});

  EXPECT_EQ(renamed_id(first.recv()), 2);
  const Received a = first.recv();
  const Received b = second.recv();
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const BusEvent>>(a));
  EXPECT_EQ(std::get<MeetingTranscriptEdited>(*std::get<0>(a)).session_id, 3);
  EXPECT_EQ(std::get<0>(a), std::get<0>(b)) << "subscribers share one event";
}

TEST(Bus, ASubscriberThatFellBehindIsToldHowManyItMissedThenGetsTheNewest) {
  Bus bus(64);
  Subscriber late = bus.subscribe();
  for (int64_t id = 1; id <= 65; ++id) bus.publish(MeetingRenamed{id});

  const Received first = late.recv();
  ASSERT_TRUE(std::holds_alternative<Lagged>(first));
  EXPECT_EQ(std::get<Lagged>(first).missed, 1u);
  for (int64_t id = 2; id <= 65; ++id) EXPECT_EQ(renamed_id(late.recv()), id);
}

TEST(Bus, AWaitingSubscriberIsWokenByAPublishAndClosedWhenTheLastCopyGoes) {
  std::optional<Bus> bus(std::in_place, 4);
  Subscriber subscriber = bus->subscribe();
  auto received = std::async(std::launch::async, [&] { return subscriber.recv(); });
  bus->publish(MeetingRenamed{7});
  EXPECT_EQ(renamed_id(received.get()), 7);

  std::optional<Bus> copy = *bus;
  bus.reset();
  copy->publish(MeetingRenamed{8});
  EXPECT_EQ(renamed_id(subscriber.recv()), 8) << "a copy keeps the bus open";
  auto closed = std::async(std::launch::async, [&] { return subscriber.recv(); });
  copy.reset();
  EXPECT_TRUE(std::holds_alternative<Closed>(closed.get()));
}

}  // namespace
}  // namespace ombrix_core::bus
