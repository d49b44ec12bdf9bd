#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace ombrix_redact::instruction {

// How many instruction-shaped texts this process has dropped. Starts at 0;
// the callers that drop such a text increment it.
extern std::atomic<uint64_t> INSTRUCTION_SHAPED_DROPPED;

// True when the text reads like an instruction injected into a prompt
// ("ignore previous ...", "you are now a ...", "system prompt", ...). Case,
// punctuation, runs of spaces and hidden characters between the words do not
// hide a phrase. An empty text is not instruction-shaped.
bool instruction_shaped(std::string_view text);

}  // namespace ombrix_redact::instruction
