#pragma once

#include <chrono>
#include <functional>

#include "ombrix_base/monotonic_clock.h"

namespace ombrix_desktop::bootstrap {

// What the speech side offers the exit: the voice lane and dictation (voice
// dictation), the hosted speech accounting (speech recognition) and pending
// meeting stops (meeting desktop). Each owner sets its own; an unset step is
// skipped, since nothing of it can be running.
struct SpeechHooks {
  // The lane opens no new live lane from now on.
  std::function<void()> mark_voice_lane_exiting;
  std::function<void()> invalidate_warm_live;
  // True when a session was active; its audio is then stopped.
  std::function<bool()> cancel_active_voice_session;
  std::function<void()> stop_cancelled_audio;
  // Takes the lane's open lock and releases it at once.
  std::function<void()> wait_voice_lane_open_lock;
  std::function<void()> finish_pending_meeting_stops;
  std::function<bool()> voice_lane_warming;
  // Waits at most the given time; true when the accounting drained.
  std::function<bool(std::chrono::nanoseconds)> wait_for_accounting;
};

inline constexpr std::chrono::seconds kSpeechExitBound{15};

// Ends speech work before the process exits: at most 15 s of waiting for a
// warming lane and the accounting together.
void finish_speech_exit(const SpeechHooks& hooks, const ombrix_base::MonotonicClock& clock);

}  // namespace ombrix_desktop::bootstrap
