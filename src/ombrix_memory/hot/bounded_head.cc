#include "ombrix_memory/hot/bounded_head.h"

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::hot {

namespace unicode = ombrix_redact::unicode;

std::string bounded_head(std::string_view text, size_t max_chars, bool ellipsis) {
  size_t end = 0;
  for (size_t chars = 0; end < text.size() && chars < max_chars; ++chars) end += unicode::decode_at(text, end).length;
  const bool cut = end < text.size();
  std::string out(unicode::trim_white_space(text.substr(0, end)));
  if (cut && ellipsis) out += "\u2026";
  return out;
}

}  // namespace ombrix_memory::hot
