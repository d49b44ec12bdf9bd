#include "ombrix_memory/screen_frames/text.h"

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::screen_frames {

namespace unicode = ombrix_redact::unicode;

std::string_view trim_white_space(std::string_view text) {
  text.remove_prefix(unicode::skip_while(text, 0, unicode::is_white_space));
  while (!text.empty()) {
    const auto last = unicode::decode_before(text, text.size());
    if (!unicode::is_white_space(last.code_point)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

}  // namespace ombrix_memory::screen_frames
