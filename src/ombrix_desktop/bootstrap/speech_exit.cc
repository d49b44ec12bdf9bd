#include "ombrix_desktop/bootstrap/speech_exit.h"

#include <fmt/format.h>

#include <algorithm>

#include "ombrix_core/log.h"

namespace ombrix_desktop::bootstrap {

namespace {

void run(const std::function<void()>& step) {
  if (step) step();
}

}  // namespace

void finish_speech_exit(const SpeechHooks& hooks, const ombrix_base::MonotonicClock& clock) {
  run(hooks.mark_voice_lane_exiting);
  run(hooks.invalidate_warm_live);
  if (hooks.cancel_active_voice_session && hooks.cancel_active_voice_session()) run(hooks.stop_cancelled_audio);
  run(hooks.wait_voice_lane_open_lock);
  run(hooks.finish_pending_meeting_stops);

  const auto deadline = clock.now() + kSpeechExitBound;
  bool warmed_in_time = true;
  while (hooks.voice_lane_warming && hooks.voice_lane_warming()) {
    const auto now = clock.now();
    if (now >= deadline) {
      warmed_in_time = false;
      break;
    }
    clock.sleep_for(std::min<std::chrono::nanoseconds>(deadline - now, std::chrono::milliseconds(10)));
  }
  // Without hosted speech there is no accounting to report on.
  if (!hooks.wait_for_accounting) return;
  const auto remaining = std::max<std::chrono::nanoseconds>(deadline - clock.now(), std::chrono::nanoseconds(0));
  const bool drained = warmed_in_time && hooks.wait_for_accounting(remaining);
  ombrix_core::log::line(fmt::format("[voice] shutdown accounting_drained={}", drained));
}

}  // namespace ombrix_desktop::bootstrap
