#include "ombrix_desktop/bootstrap/run_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ombrix_base/testing/manual_clock.h"

namespace ombrix_desktop::bootstrap {
namespace {

using Verdict = RunEvents::Verdict;
using ExitState = RunEvents::ExitState;

struct Recorded {
  std::atomic<int> speech_shutdowns{0};
  std::atomic<int> form_cancels{0};
  std::promise<std::thread::id> speech_thread;
  std::promise<int> exit_requested;
};

RunEventHooks speech_counting(Recorded& r) {
  RunEventHooks hooks;
  hooks.speech.mark_voice_lane_exiting = [&r] {
    if (++r.speech_shutdowns == 1) r.speech_thread.set_value(std::this_thread::get_id());
  };
  hooks.cancel_active_form_session = [&r] { ++r.form_cancels; };
  return hooks;
}

TEST(RunEvents, TheFirstExitIsHeldBackUntilSpeechIsFinishedThenGoesThrough) {
  Recorded r;
  RunEvents events(speech_counting(r), [&r](int code) { r.exit_requested.set_value(code); });

  EXPECT_EQ(events.on_exit_requested(0), Verdict::HoldBack);
  EXPECT_TRUE(events.shutting_down());
  EXPECT_EQ(events.on_exit_requested(std::nullopt), Verdict::HoldBack) << "a second quit waits for the same shutdown";

  EXPECT_EQ(r.exit_requested.get_future().get(), 0);
  EXPECT_NE(r.speech_thread.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(events.exit_state(), ExitState::ExitsGoThrough);
  EXPECT_EQ(events.on_exit_requested(0), Verdict::LetThrough);
  events.on_exit();
  EXPECT_EQ(r.speech_shutdowns, 1);
  EXPECT_EQ(r.form_cancels, 4) << "every request and the exit cancel the form session";
}

TEST(RunEvents, ARestartRequestIsNeverHeldBackAndTheExitFinishesSpeechOnTheMainThread) {
  Recorded r;
  int exits = 0;
  RunEvents events(speech_counting(r), [&](int) { ++exits; });
  EXPECT_EQ(events.on_exit_requested(kRestartExitCode), Verdict::LetThrough);
  EXPECT_EQ(events.exit_state(), ExitState::Running);
  events.on_exit();
  EXPECT_EQ(r.speech_thread.get_future().get(), std::this_thread::get_id());
  EXPECT_EQ(r.speech_shutdowns, 1);
  EXPECT_EQ(exits, 0);
}

TEST(RunEvents, TheSpeechShutdownWaitsAtMostFifteenSecondsForAWarmingLane) {
  ombrix_base::testing::ManualClock clock;
  std::vector<std::string> steps;
  std::optional<std::chrono::nanoseconds> accounting_wait;
  SpeechHooks hooks;
  hooks.cancel_active_voice_session = [&] { return steps.emplace_back("cancel"), true; };
  hooks.stop_cancelled_audio = [&] { steps.emplace_back("stop audio"); };
  hooks.finish_pending_meeting_stops = [&] { steps.emplace_back("meeting stops"); };
  hooks.wait_for_accounting = [&](std::chrono::nanoseconds left) { return accounting_wait = left, true; };

  hooks.voice_lane_warming = [&] { return clock.now() < std::chrono::seconds(3); };
  finish_speech_exit(hooks, clock);
  EXPECT_EQ(steps, (std::vector<std::string>{"cancel", "stop audio", "meeting stops"}));
  EXPECT_EQ(accounting_wait, std::chrono::seconds(12)) << "the accounting gets what the warm-up left";

  accounting_wait.reset();
  hooks.voice_lane_warming = [] { return true; };
  finish_speech_exit(hooks, clock);
  EXPECT_FALSE(accounting_wait) << "a lane still warming at the deadline counts as not drained";
}

TEST(RunEvents, ASecondLaunchSummonsThePanelWhenItCanAndAlwaysChecksTheRestart) {
  std::vector<std::string> seen;
  RunEventHooks hooks;
  std::optional<std::string> summon;
  hooks.show_panel_on_active_space = [&] { return summon; };
  hooks.emit = [&](std::string_view event, std::string_view json) { seen.push_back(std::string(event) + " " + std::string(json)); };
  hooks.play_sound = [&](std::string_view cue) { seen.push_back("sound " + std::string(cue)); };
  hooks.screen_permission_restart_check = [&] { seen.emplace_back("restart check"); };
  RunEvents events(std::move(hooks), [](int) {});

  events.on_second_launch();
  EXPECT_EQ(seen, std::vector<std::string>{"restart check"});
  seen.clear();
  summon = R"({"reason":"second_launch"})";
  events.on_second_launch();
  EXPECT_EQ(seen, (std::vector<std::string>{R"(summon {"reason":"second_launch"})", "sound summon", "restart check"}));
}

}  // namespace
}  // namespace ombrix_desktop::bootstrap
