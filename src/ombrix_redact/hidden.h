#pragma once

#include <cstdint>
#include <string_view>

#include "ombrix_redact/redacted.h"

namespace ombrix_redact::hidden {

// True for a code point that renders as nothing or steers how text is shown:
// C0 and C1 controls other than TAB, LF and CR, soft hyphen, bidirectional
// marks and embeddings, zero-width characters, word joiners and invisible
// operators, noncharacters, the byte order mark, interlinear annotation marks,
// musical formatting controls and tag characters.
bool is_hidden(char32_t code_point);

struct Stripped {
  Redacted text;     // borrowed when nothing was removed
  uint32_t removed;  // code points removed; saturates at UINT32_MAX
};

// The text without its hidden code points. Invalid UTF-8 bytes are not hidden
// and stay.
Stripped strip_hidden(std::string_view text);

}  // namespace ombrix_redact::hidden
