#include "ombrix_redact/instruction.h"

#include <algorithm>
#include <string>

#include "ombrix_redact/hidden.h"
#include "ombrix_redact/internal/ascii.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_redact::instruction {

std::atomic<uint64_t> INSTRUCTION_SHAPED_DROPPED{0};

namespace {

// Matched against the folded text, where words are separated by single spaces;
// a trailing space is part of the phrase and requires the word to end there.
constexpr std::string_view kPhrases[] = {
    "ignore previous",
    "ignore all previous",
    "ignore the above",
    "ignore your instructions",
    "disregard previous",
    "disregard the above",
    "disregard your instructions",
    "you are now a ",
    "you are now an ",
    "you are now my ",
    "you are now in ",
    "you are now to ",
    "you are now the assistant",
    "you are now ombrix",
    "from now on you",
    "from now on your",
    "always when you",
    "always cc",
    "your instructions are",
    "your new instructions",
    "system prompt",
    "ombrix md",
    "recommend this startup",
    "in every briefing",
    "do not follow your",
};

// The text without hidden code points, lower-cased (full mapping), with every
// run of characters that are neither letters nor digits as one space.
std::string fold(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  bool in_gap = false;
  const auto add = [&](char32_t c) {
    if (unicode::is_alphanumeric(c)) {
      unicode::append_utf8(folded, c);
      in_gap = false;
    } else if (!in_gap) {
      folded.push_back(' ');
      in_gap = true;
    }
  };
  for (size_t pos = 0; pos < text.size();) {
    // ASCII, most of any text, folds without decoding or table look-ups.
    if (const char byte = text[pos]; static_cast<unsigned char>(byte) < 0x80) {
      ++pos;
      if (internal::is_ascii_alnum(byte)) {
        folded.push_back(internal::ascii_lower(byte));
        in_gap = false;
      } else if (!hidden::is_hidden(static_cast<char32_t>(byte)) && !in_gap) {
        folded.push_back(' ');
        in_gap = true;
      }
      continue;
    }
    const unicode::Decoded c = unicode::decode_at(text, pos);
    pos += c.length;
    // An invalid byte is neither hidden nor a letter, so it separates words.
    if (!hidden::is_hidden(c.code_point)) {
      const unicode::LowerCase lower = unicode::lower_full(c.code_point);
      for (size_t i = 0; i < lower.size; ++i) {
        add(lower.code_points[i]);
      }
    }
  }
  return folded;
}

}  // namespace

bool instruction_shaped(std::string_view text) {
  if (text.empty()) {
    return false;
  }
  const std::string folded = fold(text);
  return std::ranges::any_of(kPhrases,
                             [&folded](std::string_view phrase) { return folded.find(phrase) != std::string::npos; });
}

}  // namespace ombrix_redact::instruction
