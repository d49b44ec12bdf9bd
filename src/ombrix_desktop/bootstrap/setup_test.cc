#include "ombrix_desktop/bootstrap/setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix_desktop::bootstrap {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Trace {
  std::vector<std::string> ran;
  SetupHooks hooks(bool main_thread, std::size_t displays) {
    SetupHooks h;
    for (auto steps : {stage_one_steps(), stage_two_steps()}) {
      for (const SetupStep& step : steps) {
        h.steps[std::string(step.name)] = [this, name = std::string(step.name)](bool show) {
          ran.push_back(name + (show ? " (onboarding)" : ""));
        };
      }
    }
    h.should_show_onboarding = [] { return true; };
    h.on_main_thread = [main_thread] { return main_thread; };
    h.display_count = [displays] { return displays; };
    h.memory_unavailable = [this] { ran.emplace_back("memory unavailable"); };
    h.start_memory_startup = [this](bool show) { ran.push_back(show ? "memory (onboarding)" : "memory"); };
    return h;
  }
};

TEST(Setup, RunsEveryStepInOrderAndStartsTheMemoryLast) {
  Trace trace;
  ::testing::internal::CaptureStderr();
  setup(trace.hooks(true, 1), 42);
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(trace.ran.size(), stage_one_steps().size() + stage_two_steps().size() + 1);
  EXPECT_EQ(trace.ran.front(), "computer-use clean-up");
  EXPECT_EQ(trace.ran[2], "onboarding hold (onboarding)") << "the decision reaches the steps after it";
  EXPECT_EQ(trace.ran.back(), "memory (onboarding)");
  EXPECT_THAT(log, HasSubstr("[shell] OmbrixAI starting — pid 42 — build: plain-window/drag/quit\n"));
  EXPECT_THAT(log, Not(HasSubstr("not built yet")));
}

TEST(Setup, EndsAfterTheFirstStageWithoutTheMemoryOffTheMainThreadOrWithoutAScreen) {
  const struct {
    bool main_thread;
    std::size_t displays;
    std::string line;
    std::string last_step;
  } cases[] = {
      {false, 1, "[quiln] setup not on main thread — engine not started\n", "dock hover worker"},
      {true, 0, "[quiln] no screen — engine not started\n", "keyboard layout"},
  };
  for (const auto& c : cases) {
    Trace trace;
    ::testing::internal::CaptureStderr();
    setup(trace.hooks(c.main_thread, c.displays), 1);
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr(c.line));
    ASSERT_GE(trace.ran.size(), 2u);
    EXPECT_EQ(trace.ran[trace.ran.size() - 2], c.last_step + " (onboarding)");
    EXPECT_EQ(trace.ran.back(), "memory unavailable");
  }
}

TEST(Setup, NamesTheOwnerOfEachSkippedStepOnce) {
  Trace trace;
  SetupHooks hooks = trace.hooks(true, 1);
  for (const char* step : {"meeting persistence and driver", "calendar reminders", "tray menu"}) hooks.steps.erase(step);
  ::testing::internal::CaptureStderr();
  setup(hooks, 1);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(log, HasSubstr("[startup] not built yet: meeting desktop (meeting persistence and driver, calendar "
                             "reminders)\n"));
  EXPECT_THAT(log, HasSubstr("[startup] not built yet: application start-up: tray menu (tray menu)\n"));
  EXPECT_EQ(trace.ran.back(), "memory (onboarding)");
}

}  // namespace
}  // namespace ombrix_desktop::bootstrap
