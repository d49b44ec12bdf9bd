#include "ombrix_redact/internal/fullwidth_digits.h"

#include "ombrix_redact/unicode.h"

namespace ombrix_redact::internal {
namespace {

constexpr char32_t kIdeographicSpace = 0x3000;
constexpr char32_t kFullwidthZero = 0xFF10;
constexpr char32_t kFullwidthNine = 0xFF19;

// The UTF-8 forms: U+3000 is E3 80 80, U+FF10-U+FF19 are EF BC 90-99.
constexpr std::string_view kIdeographicSpaceUtf8 = "\xE3\x80\x80";
constexpr std::string_view kFullwidthDigitLead = "\xEF\xBC";
constexpr unsigned char kFullwidthZeroLast = 0x90;
constexpr unsigned char kFullwidthNineLast = 0x99;

bool is_fullwidth_digit(char32_t c) { return c >= kFullwidthZero && c <= kFullwidthNine; }

}  // namespace

bool contains_fullwidth_digit(std::string_view text) {
  for (size_t at = text.find(kFullwidthDigitLead); at != std::string_view::npos;
       at = text.find(kFullwidthDigitLead, at + 1)) {
    const size_t last = at + kFullwidthDigitLead.size();
    if (last < text.size()) {
      const auto byte = static_cast<unsigned char>(text[last]);
      if (byte >= kFullwidthZeroLast && byte <= kFullwidthNineLast) {
        return true;
      }
    }
  }
  return false;
}

bool contains_ideographic_space(std::string_view text) {
  return text.find(kIdeographicSpaceUtf8) != std::string_view::npos;
}

AsciiDigitsCopy with_ascii_digits(std::string_view text) {
  AsciiDigitsCopy copy;
  copy.text.reserve(text.size());
  copy.input_offset.reserve(text.size() + 1);
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (c.code_point == kIdeographicSpace) {
      copy.text.push_back(' ');
      copy.input_offset.push_back(pos);
    } else if (is_fullwidth_digit(c.code_point)) {
      copy.text.push_back(static_cast<char>('0' + (c.code_point - kFullwidthZero)));
      copy.input_offset.push_back(pos);
    } else {
      copy.text.append(text.substr(pos, c.length));
      copy.input_offset.insert(copy.input_offset.end(), c.length, pos);
    }
    pos += c.length;
  }
  copy.input_offset.push_back(text.size());
  return copy;
}

}  // namespace ombrix_redact::internal
