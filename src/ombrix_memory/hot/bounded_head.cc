#include "ombrix_memory/hot/bounded_head.h"

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::hot {

namespace unicode = ombrix_redact::unicode;

std::string bounded_head(std::string_view text, size_t max_chars, bool ellipsis) {
  size_t end = 0;
  for (size_t chars = 0; end < text.size() && chars < max_chars; ++chars) end += unicode::decode_at(text, end).length;
  const bool cut = end < text.size();
  std::string_view head = text.substr(0, end);
  head.remove_prefix(unicode::skip_while(head, 0, unicode::is_white_space));
  while (!head.empty()) {
    const auto last = unicode::decode_before(head, head.size());
    if (!unicode::is_white_space(last.code_point)) break;
    head.remove_suffix(last.length);
  }
  std::string out(head);
  if (cut && ellipsis) out += "\u2026";
  return out;
}

size_t count_chars(std::string_view text) {
  size_t chars = 0;
  for (size_t pos = 0; pos < text.size(); pos += unicode::decode_at(text, pos).length) ++chars;
  return chars;
}

}  // namespace ombrix_memory::hot
