#pragma once

#include <string>
#include <string_view>

// The identity of a window title that survives unread counters and
// notification badges: "(3) Inbox - Mail" and "Inbox - Mail" are one screen.
namespace ombrix_memory::memory_identity {

// The title without a leading bracketed count, without counts followed by
// unit words ("5 new messages", "12 unread"), without stray separator words,
// trimmed of decoration and lower-cased. Empty when nothing identifying is
// left; two empty results never mean the same screen.
std::string stable_title(std::string_view title);

// Whether `token` is a count: ASCII digits and commas holding at least one
// digit, once trailing '+', ',' and ';' are removed ("99+", "1,204").
bool is_count(std::string_view token);

// The token trimmed of everything that is neither a letter nor a digit at
// both ends, lower-cased; empty when it holds no letter or digit.
std::string word_of(std::string_view token);

}  // namespace ombrix_memory::memory_identity
