#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix_memory::transcript_segments {

// Who spoke a captured line. A slot is a per-meeting label for one diarised
// far-side voice, not an identity: session_speakers is where a key gets a name.
struct Speaker {
  enum class Kind { Me, Other, OtherSlot, Unidentified, SystemNotice };

  Kind kind = Kind::Unidentified;
  uint32_t slot = 0;  // only for OtherSlot

  // The stored key: "me", "other" or "other:N"; none when nobody was identified
  // or the system wrote the line, since a speaker is never guessed.
  std::optional<std::string> key() const;
};

// The audio lane a line was heard on.
enum class CaptureOrigin { Microphone, System };

// One recognised line, as the meeting audio lane hands it over.
struct CapturedSegment {
  Speaker speaker;
  std::string_view text;  // borrowed from the caller
  int64_t session_id = 0;
  int64_t ts = 0;  // unix ms
  double confidence = 0.0;  // 0..1
};

// A line as recap generation and live summaries see it. Field-wise equality is
// how callers tell that a transcript changed between two reads.
struct StoredSegment {
  int64_t id = 0;
  int64_t ts = 0;
  std::optional<std::string> speaker = std::nullopt;
  std::string text = {};

  friend bool operator==(const StoredSegment&, const StoredSegment&) = default;
};

// A line as the transcript editor sees it, edits and exclusion included.
struct EditableSegment {
  std::optional<CaptureOrigin> capture_origin = std::nullopt;
  int64_t id = 0;
  int64_t ts = 0;
  std::optional<std::string> speaker = std::nullopt;
  std::string text = {};
  std::optional<std::string> original_text = std::nullopt;
  std::optional<int64_t> edited_at = std::nullopt;
  bool excluded = false;

  friend bool operator==(const EditableSegment&, const EditableSegment&) = default;
};

// One line of for_session: what the meeting transcript read and the meeting index need.
struct SessionLine {
  int64_t ts = 0;
  std::optional<std::string> speaker = std::nullopt;
  std::string text = {};
  double confidence = 0.0;

  friend bool operator==(const SessionLine&, const SessionLine&) = default;
};

// One requested edit: the row as the editor last saw it, and what to change.
// An edit with neither text nor excluded still stamps edited_at.
struct TranscriptEdit {
  int64_t segment_id = 0;
  int64_t expected_ts = 0;
  std::string expected_text = {};
  std::optional<std::string> text = std::nullopt;  // the corrected text
  std::optional<bool> excluded = std::nullopt;     // exclude (true) or restore (false) the line
};

}  // namespace ombrix_memory::transcript_segments
