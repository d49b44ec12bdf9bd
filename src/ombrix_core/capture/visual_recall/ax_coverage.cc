#include "ombrix_core/capture/visual_recall/ax_coverage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::capture::visual_recall {
namespace {

namespace unicode = ombrix_redact::unicode;

// Shorter words (a, to, on, 42) say too little to tell whether two texts agree.
constexpr size_t kMinTokenChars = 4;

bool is_word_character(char32_t code_point) {
  return unicode::is_alphabetic(code_point) || unicode::is_numeric(code_point);
}

// The distinct words of at least kMinTokenChars characters, sorted.
std::vector<std::string_view> distinct_tokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    size_t characters = 0;
    while (pos < text.size()) {
      const unicode::Decoded c = unicode::decode_at(text, pos);
      if (!is_word_character(c.code_point)) break;
      pos += c.length;
      ++characters;
    }
    if (characters >= kMinTokenChars) tokens.push_back(text.substr(start, pos - start));
    if (pos == start) pos += unicode::decode_at(text, pos).length;
  }
  std::ranges::sort(tokens);
  const auto duplicates = std::ranges::unique(tokens);
  tokens.erase(duplicates.begin(), duplicates.end());
  return tokens;
}

}  // namespace

bool ax_covers_ocr(std::string_view accessibility_text, std::string_view ocr_text) {
  const std::string ocr = unicode::lower(ocr_text);
  const std::vector<std::string_view> tokens = distinct_tokens(ocr);
  if (tokens.empty()) return true;
  const std::string accessibility = unicode::lower(accessibility_text);
  if (unicode::trim_white_space(accessibility).empty()) return false;
  const auto found = std::ranges::count_if(
      tokens, [&](std::string_view token) { return accessibility.find(token) != std::string::npos; });
  return 2 * static_cast<size_t>(found) >= tokens.size();
}

}  // namespace ombrix_core::capture::visual_recall
