#include "ombrix_desktop/entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ombrix_base/testing/manual_clock.h"

namespace ombrix_desktop::entry {
namespace {

using namespace std::chrono_literals;

TEST(ProcessEntry, OnlyTheExactProbeArgumentAtPositionOneIsAProbe) {
  const struct {
    std::vector<const char*> argv;
    bool probe;
  } cases[] = {
      {{"quiln", "--ombrix-screen-permission-probe"}, true},
      {{"quiln", "--ombrix-screen-permission-probe", "extra"}, true},
      {{"quiln"}, false},
      {{"quiln", "--other", "--ombrix-screen-permission-probe"}, false},
      {{"quiln", "--ombrix-screen-permission-probe "}, false},
      {{"quiln", "--OMBRIX-screen-permission-probe"}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_screen_permission_probe(static_cast<int>(c.argv.size()), c.argv.data()), c.probe)
        << (c.argv.size() > 1 ? c.argv[1] : "(none)");
  }
}

TEST(ProcessEntry, TheRestartParentIsAPositiveSigned32BitNumber) {
  const struct {
    std::optional<std::string_view> value;
    std::optional<pid_t> pid;
  } cases[] = {
      {std::nullopt, std::nullopt}, {"", std::nullopt},       {"0", std::nullopt},   {"-4", std::nullopt},
      {"abc", std::nullopt},        {" 12", std::nullopt},    {"12 ", std::nullopt}, {"+-3", std::nullopt},
      {"2147483648", std::nullopt}, {"12", 12},               {"+12", 12},           {"2147483647", 2147483647},
  };
  for (const auto& c : cases) EXPECT_EQ(restart_parent_pid(c.value), c.pid) << c.value.value_or("(unset)");
}

TEST(ProcessEntry, WaitsForTheRestartingParentInTenMillisecondStepsUpToTheBound) {
  ombrix_base::testing::ManualClock clock;

  EXPECT_EQ(wait_for_restarting_parent(40, [] { return pid_t{41}; }, clock), ParentWait::NotOurParent);
  EXPECT_EQ(clock.now(), 0ns) << "no wait when the named process is not our parent";

  int polls = 0;
  auto reparented_after_three_polls = [&] { return ++polls <= 3 ? pid_t{40} : pid_t{1}; };
  EXPECT_EQ(wait_for_restarting_parent(40, reparented_after_three_polls, clock), ParentWait::ParentExited);
  EXPECT_EQ(clock.now(), 20ms);

  const auto before = clock.now();
  EXPECT_EQ(wait_for_restarting_parent(40, [] { return pid_t{40}; }, clock), ParentWait::TimedOut);
  EXPECT_EQ(clock.now() - before, kParentWaitBound);
}

}  // namespace
}  // namespace ombrix_desktop::entry
