#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

#include "ombrix_memory/transcript_segments/records.h"

// The JSON the transcript views and the editor of the desktop exchange.
namespace ombrix_memory::transcript_segments {

// "microphone" or "system".
std::string_view capture_origin_name(CaptureOrigin origin);

// An object with exactly the keys "capture_origin", "id", "ts", "speaker",
// "text", "original_text", "edited_at", "excluded", in that order; absent
// values as null.
nlohmann::ordered_json to_json(const EditableSegment& segment);

// One edit sent by the editor. "segment_id", "expected_ts" and "expected_text"
// are required ("missing field `…`"); "text" and "excluded" may be absent or
// null; a repeated field is refused ("duplicate field `…`"), as is a value of
// the wrong type or an integer outside the signed 64-bit range. Unknown fields
// are ignored.
std::expected<TranscriptEdit, std::string> parse_transcript_edit(std::string_view json);

}  // namespace ombrix_memory::transcript_segments
