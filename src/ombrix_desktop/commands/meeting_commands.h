#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "ombrix_desktop/commands/dispatcher.h"
#include "ombrix_memory/transcript_segments/records.h"

namespace ombrix_desktop::commands {

// The meeting desktop's operations behind three commands whose wrappers are
// the dispatcher's own. Owned by the meeting desktop; until it sets them the
// commands are not wired, and answer as unknown.
struct MeetingHooks {
  // "ready", "needs_key" or "needs_api_key".
  std::function<std::string()> live_translation_status;
  std::function<std::expected<std::vector<int64_t>, std::string>()> unsaved_note_sessions;
  std::function<std::expected<void, std::string>(int64_t session_id,
                                                 std::vector<ombrix_memory::transcript_segments::TranscriptEdit>)>
      edit_transcript;
};

// Adds the wrappers of the meeting commands whose hook is set.
void add_meeting_commands(Wrappers& wrappers, const MeetingHooks& hooks);

}  // namespace ombrix_desktop::commands
