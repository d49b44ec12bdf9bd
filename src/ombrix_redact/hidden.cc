#include "ombrix_redact/hidden.h"

#include <algorithm>
#include <limits>

#include "ombrix_redact/internal/rewriter.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_redact::hidden {
namespace {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

constexpr CodePointRange kHiddenRanges[] = {
    {0x0000, 0x0008}, {0x000B, 0x000C},   {0x000E, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD}, {0x061C, 0x061C},
    {0x180E, 0x180E}, {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x206F},   {0xFDD0, 0xFDEF}, {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool is_plane_noncharacter(char32_t code_point) { return (code_point & 0xFFFF) >= 0xFFFE; }

// Printable ASCII, tab, line feed and carriage return: most of any text, and never hidden.
bool is_kept_ascii(char byte) { return (byte >= 0x20 && byte < 0x7F) || byte == '\t' || byte == '\n' || byte == '\r'; }

}  // namespace

bool is_hidden(char32_t code_point) {
  if (code_point > kMaxCodePoint) {
    return false;
  }
  if (is_plane_noncharacter(code_point)) {
    return true;
  }
  return std::ranges::any_of(kHiddenRanges, [code_point](const CodePointRange& range) {
    return code_point >= range.first && code_point <= range.last;
  });
}

Stripped strip_hidden(std::string_view text) {
  internal::Rewriter out(text);
  uint64_t removed = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (is_kept_ascii(text[pos])) {
      ++pos;
      continue;
    }
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (is_hidden(c.code_point)) {
      out.replace(pos, pos + c.length, {});
      ++removed;
    }
    pos += c.length;
  }
  const auto saturated = std::min<uint64_t>(removed, std::numeric_limits<uint32_t>::max());
  return {std::move(out).finish(), static_cast<uint32_t>(saturated)};
}

}  // namespace ombrix_redact::hidden
