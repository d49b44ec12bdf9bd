#pragma once

#include <string_view>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory {

// `text` without the characters at either end for which `drop` (a predicate on
// code points) holds. An invalid byte is never dropped unless `drop` says so.
template <class Predicate>
std::string_view trim_if(std::string_view text, Predicate drop) {
  namespace unicode = ombrix_redact::unicode;
  text.remove_prefix(unicode::skip_while(text, 0, drop));
  while (!text.empty()) {
    const unicode::Decoded last = unicode::decode_before(text, text.size());
    if (!drop(last.code_point)) break;
    text.remove_suffix(last.length);
  }
  return text;
}

// `text` without Unicode white space at either end.
inline std::string_view trim_white_space(std::string_view text) {
  return trim_if(text, ombrix_redact::unicode::is_white_space);
}

}  // namespace ombrix_memory
