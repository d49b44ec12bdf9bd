#include "ombrix_memory/search/excerpt/characters.h"

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::excerpt {
namespace {

namespace unicode = ombrix_redact::unicode;

// Full-width Latin and half-width katakana compare as their normal forms when
// those are one character.
char32_t fold_width(char32_t c) {
  if (c < 0xFF00 || c > 0xFFEF) return c;
  std::string encoded;
  unicode::append_utf8(encoded, c);
  const std::u32string folded = unicode::code_points(terms::normalize(encoded));
  return folded.size() == 1 ? folded[0] : c;
}

// Query words compare in normalize's form, where the final sigma is σ.
constexpr char32_t kFinalSigma = 0x03C2;
constexpr char32_t kSmallSigma = 0x03C3;

char32_t fold_case(char32_t c) {
  if (c < 0xC0) return (c >= U'A' && c <= U'Z') ? c + 32 : c;
  if (c <= 0xDE) return c == 0xD7 ? c : c + 32;
  if (c < 0x100) return c;
  if (c == kFinalSigma) return kSmallSigma;
  const unicode::LowerCase lower = unicode::lower_full(c);
  return lower.size == 1 ? lower.code_points[0] : c;
}

}  // namespace

Characters::Characters(std::string_view text) {
  code_points.reserve(text.size());
  byte_offsets.reserve(text.size() + 1);
  for (size_t at = 0; at < text.size();) {
    const unicode::Decoded decoded = unicode::decode_at(text, at);
    code_points.push_back(decoded.code_point);
    byte_offsets.push_back(at);
    at += decoded.length;
  }
  byte_offsets.push_back(text.size());
}

std::u32string fold(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (const char32_t c : text) out.push_back(fold_case(fold_width(c)));
  return out;
}

std::pair<size_t, size_t> trimmed(std::u32string_view text, size_t start, size_t end) {
  while (start < end && unicode::is_white_space(text[start])) ++start;
  while (end > start && unicode::is_white_space(text[end - 1])) --end;
  return {start, end};
}

}  // namespace ombrix_memory::search::excerpt
