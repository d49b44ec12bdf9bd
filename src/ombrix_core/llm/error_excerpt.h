#pragma once

#include <string>
#include <string_view>

namespace ombrix_core::llm {

// The short human-readable excerpt of a provider's error body: the value after
// the first "message" key when there is one, cut before its first double
// quote, trimmed, at most 180 characters and then "…". A body is never carried
// into an error whole.
std::string first_line(std::string_view body);

// The words of `text` joined by single blanks, each word that looks like a
// credential replaced whole (punctuation included) by "<redacted>".
std::string redact_secrets(std::string_view text);

}  // namespace ombrix_core::llm
