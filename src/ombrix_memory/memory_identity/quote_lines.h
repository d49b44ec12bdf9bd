#pragma once

#include <cstddef>
#include <string_view>

// How quoted replies and speaker labels show in captured text: a reply quotes
// earlier lines behind ">", and chat captures put a speaker's name (and a
// time) on the line before, or in front of, what was said.
namespace ombrix_memory::memory_identity {

// `text` without its leading run of white space and ">" characters.
std::string_view strip_quote_markers(std::string_view text);

// Whether `pos` lies on a quoted line: the part of its line before it, leading
// white space removed, is not empty and begins with ">". A position at the ">"
// itself or at the line start is not. `pos` must be a character boundary no
// further than the text's end.
bool on_quoted_line(std::string_view text, size_t pos);

// Whether a white-space separated token can name a speaker. Trimmed of what is
// neither letter nor digit at both ends, it must be non-empty, hold no digit
// (so no clock time or date), and be none of the words of relative time,
// weekdays and "edited" that chat applications print beside a name (compared
// ignoring ASCII case).
bool attribution_token_is_stable(std::string_view token);

}  // namespace ombrix_memory::memory_identity
