#include "ombrix_memory/calendar/trim.h"

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::calendar {

namespace unicode = ombrix_redact::unicode;

std::string_view trim(std::string_view text) {
  const size_t start = unicode::skip_while(text, 0, unicode::is_white_space);
  size_t end = text.size();
  while (end > start) {
    const unicode::Decoded last = unicode::decode_before(text, end);
    if (!unicode::is_white_space(last.code_point)) break;
    end -= last.length;
  }
  return text.substr(start, end - start);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace ombrix_memory::calendar
