#include "ombrix_core/panel_events.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <utility>
#include <vector>

namespace ombrix_core::panel_events {
namespace {

using namespace std::chrono_literals;
using Parts = std::vector<PanelPart>;

// Notifies `part` at `at` with the part's own delay, as the coalescer does.
bool notify_at(Pending& pending, PanelPart part, Duration at) { return pending.schedule(part, at, delay(part)); }

TEST(PanelPending, TheFirstNotificationFixesTheRefreshAndLaterOnesAreAbsorbed) {
  Pending pending;
  EXPECT_TRUE(notify_at(pending, PanelPart::State, 0ms));
  for (int i = 1; i < 1000; ++i) EXPECT_FALSE(notify_at(pending, PanelPart::State, i * 1ms));
  EXPECT_EQ(pending.take_due(1999ms), Parts{});
  EXPECT_EQ(pending.take_due(2000ms), Parts{PanelPart::State});
  EXPECT_EQ(pending.take_due(10s), Parts{}) << "one refresh for the whole burst";

  EXPECT_TRUE(notify_at(pending, PanelPart::Status, 0ms));
  EXPECT_FALSE(notify_at(pending, PanelPart::Status, 200ms));
  EXPECT_EQ(pending.take_due(250ms), Parts{PanelPart::Status});
  EXPECT_TRUE(notify_at(pending, PanelPart::Status, 300ms));
  EXPECT_EQ(pending.earliest(), 550ms);
}

TEST(PanelPending, DueTimesOrderTheRefreshesAndPartsDueTogetherComeInMemberOrder) {
  Pending pending;
  notify_at(pending, PanelPart::Summary, 1950ms);
  EXPECT_TRUE(notify_at(pending, PanelPart::State, 0ms)) << "earlier than the summary: the emitter must look again";
  EXPECT_EQ(pending.take_due(2000ms), Parts{PanelPart::State});
  EXPECT_EQ(pending.take_due(2050ms), Parts{PanelPart::Summary});

  notify_at(pending, PanelPart::Summary, 0ms);
  notify_at(pending, PanelPart::State, 0ms);
  EXPECT_EQ(pending.take_due(5s), (Parts{PanelPart::State, PanelPart::Summary}));

  notify_at(pending, PanelPart::State, 0ms);
  EXPECT_TRUE(notify_at(pending, PanelPart::Onboarding, 10ms)) << "a shorter delay wakes the emitter early";
  EXPECT_EQ(pending.earliest(), 110ms);
}

Duration no_delay(PanelPart) { return 0ms; }

// Tells the test when the coalescer's thread let go of its callback, which it does only on its way out.
struct Farewell {
  std::promise<void> gone;
  ~Farewell() { gone.set_value(); }
};

TEST(PanelCoalescer, ItsThreadDeliversTheDuePartsAndEndsWhenTheHandleIsDropped) {
  auto delivered = std::make_shared<std::promise<Parts>>();
  auto farewell = std::make_shared<Farewell>();
  std::future<void> thread_gone = farewell->gone.get_future();
  std::future<Parts> first = delivered->get_future();
  {
    auto coalescer = Coalescer::with_delays(
        [delivered, farewell = std::move(farewell)](const Parts& parts) { delivered->set_value(parts); }, no_delay);
    ASSERT_TRUE(coalescer.has_value());
    coalescer->notify(PanelPart::Approvals);
    ASSERT_EQ(first.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(first.get(), Parts{PanelPart::Approvals});
  }
  EXPECT_EQ(thread_gone.wait_for(30s), std::future_status::ready) << "the thread ends and drops its callback";
}

TEST(PanelCoalescer, OnlyTheFirstInstallSticks) {
  install([](const Parts&) {});
  const Coalescer* installed = GLOBAL.load();
  ASSERT_NE(installed, nullptr);
  EXPECT_FALSE(install([](const Parts&) {}));
  EXPECT_EQ(GLOBAL.load(), installed);
}

}  // namespace
}  // namespace ombrix_core::panel_events
