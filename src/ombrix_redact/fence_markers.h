#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "ombrix_redact/byte_range.h"

// Recognises the prompt fence markers "<<<CONTEXT>>>" and "<<<END CONTEXT>>>"
// in every disguise a model would still read as one: brackets and words split
// by white space, "-", "/", "_" or hidden characters, full-width forms, lower
// case. All positions are byte offsets into `text`.
namespace ombrix_redact::fence {

// Gap characters, allowed around and between the parts of a marker: hidden
// code points, Unicode white space, "-", "/" and "_".
bool is_gap(char32_t code_point);

// The first position at or after `pos` whose character is not a gap.
size_t skip_gaps(std::string_view text, size_t pos);

struct BracketRun {
  size_t count;  // brackets found
  size_t end;    // just after the last bracket; `pos` when there is none
};

// The run of `bracket` characters ("<" or ">", the full-width form counting
// too) from `pos`, gaps allowed before and between them. It stops at the first
// character that is neither a bracket nor a gap.
BracketRun bracket_run(std::string_view text, size_t pos, char bracket);

struct WordMatch {
  bool matched;
  size_t end;  // just after the word's last letter; `pos` when not matched
};

// Whether `upper_word` (ASCII capitals) is spelled from `pos`: full-width and
// lower-case letters fold to ASCII capitals, and hidden code points (not white
// space) may stand between the letters.
WordMatch word_at(std::string_view text, size_t pos, std::string_view upper_word);

// The byte range of the first marker that starts at or after `start`: from its
// first "<" to just after its last ">". Every character of the text is looked
// at a bounded number of times over a whole search, however many attempts fail.
std::optional<ByteRange> next_marker(std::string_view text, size_t start);

}  // namespace ombrix_redact::fence
