#pragma once

#include <string_view>

#include "ombrix_redact/redacted.h"

namespace ombrix_core::chat_prompt {

// Untrusted text (meeting speech, captured screens, remembered facts) must
// not open or close one of the prompt's fence tags: the "<" of every
// <web>, <recap>, <screen>, <memory>, <message> or <transcript> tag, opening
// or closing, in any letter case, with only U+0020 spaces around the name
// and the "/", becomes "&lt;". Anything else is copied unchanged; borrowed
// when nothing changed.
ombrix_redact::Redacted neutralize_fences(std::string_view text);

}  // namespace ombrix_core::chat_prompt
