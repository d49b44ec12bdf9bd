#include "ombrix_desktop/bootstrap/setup.h"

#include <fmt/format.h>

#include <array>
#include <string>

#include "ombrix_core/log.h"

namespace ombrix_desktop::bootstrap {

namespace {

constexpr std::string_view kComputerUse = "computer use";
constexpr std::string_view kUpdates = "update, install and shell services";
constexpr std::string_view kPanel = "panel, windows and shortcuts";
constexpr std::string_view kOnboarding = "onboarding and permissions";
constexpr std::string_view kSettings = "AI settings, settings seal and user config";
constexpr std::string_view kStartupParts = "application start-up: panel, observers, model, shortcut, sound, voice "
                                           "and analytics start-up";
constexpr std::string_view kTray = "application start-up: tray menu";
constexpr std::string_view kWriting = "inline draft and scribe";
constexpr std::string_view kCapture = "capture policy and context";
constexpr std::string_view kShellEngine = "shell engine and notch actions";
constexpr std::string_view kCoreServices = "core services";
constexpr std::string_view kMeetings = "meeting desktop";
constexpr std::string_view kVoice = "voice dictation";
constexpr std::string_view kSpeech = "audio capture and speech recognition";
constexpr std::string_view kConnectors = "connectors";

constexpr auto kStageOne = std::to_array<SetupStep>({
    {"computer-use clean-up", kComputerUse},
    {"update service", kUpdates},
    {"onboarding hold", kOnboarding},
    {"plain-window mode", kStartupParts},
    {"castle position", kStartupParts},
    {"dock visibility", kPanel},
    {"notch panel window", kStartupParts},
    {"panel change events", kPanel},
    {"permission runtime", kOnboarding},
    {"onboarding store and windows", kOnboarding},
    {"settings seal", kSettings},
    {"model settings", kStartupParts},
    {"launch at login", kUpdates},
    {"user configuration", kSettings},
    {"workspace observers", kStartupParts},
    {"panel state logger", kPanel},
    {"tray menu", kTray},
    {"dock hover worker", kPanel},
    // the main-thread check
    {"keyboard layout", kWriting},
    // the screen check
    {"panel placement", kStartupParts},
    {"capture exclusions", kCapture},
    {"hover tap worker", kPanel},
    {"hover band", kStartupParts},
    {"shell engine", kShellEngine},
    {"service-level registry", kCoreServices},
});
constexpr std::size_t kBeforeMainThreadCheck = 18;
constexpr std::size_t kBeforeScreenCheck = 19;
static_assert(kStageOne[kBeforeMainThreadCheck].name == "keyboard layout");
static_assert(kStageOne[kBeforeScreenCheck].name == "panel placement");

constexpr auto kStageTwo = std::to_array<SetupStep>({
    {"built-in panel shortcut", kPanel},
    {"configured shortcuts", kStartupParts},
    {"modifier tap and accessibility notice", kWriting},
    {"meeting persistence and driver", kMeetings},
    {"calendar reminders", kMeetings},
    {"sound cues", kStartupParts},
    {"speech after wake", kVoice},
    {"voice settings", kStartupParts},
    {"hold-to-talk", kVoice},
    {"recall shortcut", kPanel},
    {"hosted-speech credential provider", kSpeech},
    {"connect-offer state", kConnectors},
    {"product analytics", kStartupParts},
    {"start-up sound", kVoice},
    {"panel-health reporter", kPanel},
});

void end_without_memory(const SetupHooks& hooks, std::string_view why) {
  ombrix_core::log::line(why);
  if (hooks.memory_unavailable) hooks.memory_unavailable();
}

}  // namespace

std::span<const SetupStep> stage_one_steps() { return kStageOne; }
std::span<const SetupStep> stage_two_steps() { return kStageTwo; }

void setup(const SetupHooks& hooks, int pid) {
  const std::string rule(56, '=');
  ombrix_core::log::line(rule);
  ombrix_core::log::line(fmt::format("[shell] OmbrixAI starting — pid {} — build: plain-window/drag/quit", pid));
  ombrix_core::log::line(rule);

  const std::span<const SetupStep> one = kStageOne;
  // The onboarding decision is taken once, before the step that holds the panel for it.
  StepRunner<bool> runner(hooks.steps);
  runner.run(one.first(2), false);
  const bool show_onboarding = hooks.should_show_onboarding && hooks.should_show_onboarding();
  if (!hooks.should_show_onboarding) runner.skip({"onboarding decision", kOnboarding});
  runner.run(one.subspan(2, kBeforeMainThreadCheck - 2), show_onboarding);
  if (!hooks.on_main_thread || !hooks.on_main_thread()) {
    return end_without_memory(hooks, "[quiln] setup not on main thread — engine not started");
  }
  runner.run(one.subspan(kBeforeMainThreadCheck, 1), show_onboarding);
  if (!hooks.display_count || hooks.display_count() == 0) {
    return end_without_memory(hooks, "[quiln] no screen — engine not started");
  }
  runner.run(one.subspan(kBeforeScreenCheck), show_onboarding);

  runner.run(kStageTwo, show_onboarding);
  if (hooks.start_memory_startup) hooks.start_memory_startup(show_onboarding);
}

}  // namespace ombrix_desktop::bootstrap
