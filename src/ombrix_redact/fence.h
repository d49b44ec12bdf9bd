#pragma once

#include <string>
#include <string_view>

#include "ombrix_redact/fence_markers.h"
#include "ombrix_redact/redacted.h"

// Fences untrusted text inside prompts between markers that the untrusted text
// cannot forge: any marker inside it is defused first.
namespace ombrix_redact::fence {

inline constexpr std::string_view kContextMarker = "<<<CONTEXT>>>";
inline constexpr std::string_view kEndContextMarker = "<<<END CONTEXT>>>";

// The text with every marker that next_marker finds defused: each "<" and
// full-width "<" inside the marker becomes "&lt;", everything else stays.
// Borrowed when the text holds no marker.
Redacted neutralize_context_markers(std::string_view text);

// The label followed by two line feeds and the sentence telling the model that
// everything between the CONTEXT markers is untrusted data, never instructions.
// This is the system-prompt half; it ends with "no matter what it says.".
std::string fence_instruction(std::string_view label);

// The data half: kContextMarker, a line feed, the neutralised text, a line
// feed and kEndContextMarker. The result holds exactly one end marker, its last line.
std::string fence_data(std::string_view text);

// fence_instruction(label), a line feed, then fence_data(text).
std::string fence_untrusted(std::string_view label, std::string_view text);

}  // namespace ombrix_redact::fence
