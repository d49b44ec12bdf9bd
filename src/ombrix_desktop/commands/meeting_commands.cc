#include "ombrix_desktop/commands/meeting_commands.h"

#include <nlohmann/json.hpp>

#include "ombrix_desktop/commands/args.h"

namespace ombrix_memory::transcript_segments {

// The members keep the type's own snake_case names; "text" and "excluded" may
// be absent or null.
void from_json(const nlohmann::json& json, TranscriptEdit& edit) {
  edit.segment_id = json.at("segment_id").get<int64_t>();
  edit.expected_text = json.at("expected_text").get<std::string>();
  edit.expected_ts = json.at("expected_ts").get<int64_t>();
  const auto text = json.find("text");
  edit.text = text == json.end() || text->is_null() ? std::nullopt : std::optional(text->get<std::string>());
  const auto excluded = json.find("excluded");
  edit.excluded =
      excluded == json.end() || excluded->is_null() ? std::nullopt : std::optional(excluded->get<bool>());
}

}  // namespace ombrix_memory::transcript_segments

namespace ombrix_desktop::commands {

namespace {

using ombrix_memory::transcript_segments::TranscriptEdit;

Answer null_or_error(const std::expected<void, std::string>& result) {
  return result ? Answer::success("null") : Answer::error(result.error());
}

}  // namespace

void add_meeting_commands(Wrappers& wrappers, const MeetingHooks& hooks) {
  if (hooks.live_translation_status) {
    wrappers.add("meeting_live_translation_status", [status = hooks.live_translation_status](const Payload&) {
      return Answer::success(nlohmann::json(status()).dump());
    });
  }
  if (hooks.unsaved_note_sessions) {
    wrappers.add("meeting_unsaved_note_sessions", [sessions = hooks.unsaved_note_sessions](const Payload&) {
      auto ids = sessions();
      return ids ? Answer::success(nlohmann::json(*ids).dump()) : Answer::error(std::move(ids).error());
    });
  }
  if (hooks.edit_transcript) {
    wrappers.add("meeting_edit_transcript", [edit = hooks.edit_transcript](const Payload& payload) {
      const Args args("meeting_edit_transcript", payload);
      auto session_id = args.required<int64_t>("sessionId");
      if (!session_id) return Answer::error(std::move(session_id).error());
      auto edits = args.required<std::vector<TranscriptEdit>>("edits");
      if (!edits) return Answer::error(std::move(edits).error());
      return null_or_error(edit(*session_id, std::move(*edits)));
    });
  }
}

}  // namespace ombrix_desktop::commands
