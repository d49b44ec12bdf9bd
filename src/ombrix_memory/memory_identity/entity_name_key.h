#pragma once

#include <string>
#include <string_view>

namespace ombrix_memory::memory_identity {

// The key under which two spellings of a name count as one name: compatibility
// forms folded, accents (U+0300 to U+036F) dropped from the decomposed text,
// white space collapsed to single spaces and trimmed, then lower-cased with
// the final-sigma rule. Punctuation stays, so "O'Neil" and "ONeil" differ.
// The result stays decomposed (Hangul as conjoining jamo). An empty key means
// the name has no identity and matches nothing.
std::string entity_name_key(std::string_view name);

}  // namespace ombrix_memory::memory_identity
