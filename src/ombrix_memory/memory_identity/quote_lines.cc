#include "ombrix_memory/memory_identity/quote_lines.h"

#include <array>

#include "ombrix_memory/ascii.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::memory_identity {
namespace {

namespace unicode = ombrix_redact::unicode;

// Words that chat applications print next to a speaker's name: relative times,
// clock suffixes, weekdays and the edit mark.
constexpr std::array<std::string_view, 27> kTimeWords = {
    "just",   "ago",    "now",     "am",        "pm",       "today",  "yesterday", "tomorrow", "at",
    "edited", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday",  "sunday",   "mon",
    "tue",    "tues",   "wed",     "thu",       "thur",     "thurs",  "fri",       "sat",      "sun",
};

}  // namespace

std::string_view strip_quote_markers(std::string_view text) {
  return text.substr(unicode::skip_while(text, 0, [](char32_t c) { return c == U'>' || unicode::is_white_space(c); }));
}

bool on_quoted_line(std::string_view text, size_t pos) {
  const std::string_view head = text.substr(0, pos);
  const size_t last_break = head.rfind('\n');
  const std::string_view before = last_break == std::string_view::npos ? head : head.substr(last_break + 1);
  const std::string_view rest = before.substr(unicode::skip_while(before, 0, unicode::is_white_space));
  return !rest.empty() && rest.front() == '>';
}

bool attribution_token_is_stable(std::string_view token) {
  const std::string_view word = unicode::trim_if(token, [](char32_t c) { return !unicode::is_alphanumeric(c); });
  if (word.empty()) {
    return false;
  }
  for (size_t pos = 0; pos < word.size();) {
    const unicode::Decoded c = unicode::decode_at(word, pos);
    if (unicode::is_numeric(c.code_point)) {
      return false;
    }
    pos += c.length;
  }
  const std::string lowered = ascii_lower(word);
  for (std::string_view time_word : kTimeWords) {
    if (lowered == time_word) {
      return false;
    }
  }
  return true;
}

}  // namespace ombrix_memory::memory_identity
