#include "ombrix_memory/search/query/words.h"

#include <algorithm>
#include <array>

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::query {

namespace unicode = ombrix_redact::unicode;

std::string normalize_words(std::string_view text) {
  std::string out;
  bool gap = false;
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    pos += c.length;
    const unicode::LowerCase lower = unicode::lower_full(c.code_point);
    for (size_t i = 0; i < lower.size; ++i) {
      const char32_t code_point = lower.code_points[i];
      if (!unicode::is_alphanumeric(code_point)) {
        gap = true;
        continue;
      }
      if (gap && !out.empty()) out.push_back(' ');
      gap = false;
      unicode::append_utf8(out, code_point);
    }
  }
  return out;
}

bool contains_phrase(std::string_view words, std::span<const std::string_view> phrases) {
  const std::string padded_words = " " + std::string(words) + " ";
  return std::ranges::any_of(phrases, [&](std::string_view phrase) {
    const std::string padded = " " + std::string(phrase) + " ";
    return padded_words.find(padded) != std::string::npos;
  });
}

bool is_source_cue(std::string_view word) {
  static constexpr std::array<std::string_view, 24> kCues = {
      "day",    "note",   "hour",    "week",    "recap",   "brief",    "month",    "trend",
      "person", "people", "thread",  "period",  "status",  "meeting",  "session",  "standup",
      "contact", "project", "quarter", "briefing", "deadline", "transcript", "commitment", "conversation"};
  return std::ranges::find(kCues, terms::lowercase(word)) != kCues.end();
}

std::vector<std::string_view> alphanumeric_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (!unicode::is_alphanumeric(c.code_point)) {
      if (pos > start) pieces.push_back(text.substr(start, pos - start));
      start = pos + c.length;
    }
    pos += c.length;
  }
  if (text.size() > start) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace ombrix_memory::search::query
