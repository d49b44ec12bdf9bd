#include "ombrix_redact/unicode.h"

#include <unicode/uchar.h>
#include <utf8proc.h>

namespace ombrix_redact::unicode {
namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

utf8proc_category_t category(char32_t code_point) {
  return utf8proc_category(static_cast<utf8proc_int32_t>(code_point));
}

}  // namespace

Decoded decode_sequence_at(std::string_view text, size_t pos) {
  utf8proc_int32_t code_point = 0;
  // utf8proc_iterate rejects every malformed sequence (overlong, surrogate,
  // truncated, out of range) with a negative result.
  const utf8proc_ssize_t length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                                   static_cast<utf8proc_ssize_t>(text.size() - pos), &code_point);
  if (length <= 0) {
    return {kInvalidByte, 1};
  }
  return {static_cast<char32_t>(code_point), static_cast<size_t>(length)};
}

Decoded decode_before(std::string_view text, size_t pos) {
  constexpr size_t kMaxSequence = 4;
  size_t start = pos - 1;
  while (start > 0 && pos - start < kMaxSequence && is_continuation_byte(text[start])) {
    --start;
  }
  const Decoded found = decode_at(text, start);
  if (found.code_point != kInvalidByte && start + found.length == pos) {
    return found;
  }
  return {kInvalidByte, 1};
}

std::string_view trim_white_space(std::string_view text) { return trim_if(text, is_white_space); }

bool is_valid_utf8(std::string_view text) {
  return skip_while(text, 0, [](char32_t c) { return c != kInvalidByte; }) == text.size();
}

std::u32string code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Decoded decoded = decode_at(text, at);
    out.push_back(decoded.code_point);
    at += decoded.length;
  }
  return out;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (true) {
    pos = skip_while(text, pos, is_white_space);
    if (pos == text.size()) return words;
    const size_t end = skip_while(text, pos, [](char32_t c) { return !is_white_space(c); });
    words.push_back(text.substr(pos, end - pos));
    pos = end;
  }
}

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::string_view word : split_white_space(text)) {
    if (!out.empty()) out.push_back(' ');
    out.append(word);
  }
  return out;
}

std::string_view first_characters(std::string_view text, size_t count) {
  size_t end = 0;
  for (size_t taken = 0; taken < count && end < text.size(); ++taken) {
    end += decode_at(text, end).length;
  }
  return text.substr(0, end);
}

void append_utf8(std::string& out, char32_t code_point) {
  utf8proc_uint8_t bytes[4];
  const utf8proc_ssize_t length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code_point), bytes);
  out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
}

bool is_alphabetic(char32_t code_point) {
  // Not the letter categories alone: the Alphabetic property adds the marks
  // that are part of letters (Devanagari and Thai vowel signs, for one), which
  // utf8proc cannot tell from other marks.
  if (code_point > kMaxCodePoint) {
    return false;
  }
  return u_hasBinaryProperty(static_cast<UChar32>(code_point), UCHAR_ALPHABETIC) != 0;
}

bool is_numeric(char32_t code_point) {
  if (code_point > kMaxCodePoint) {
    return false;
  }
  switch (category(code_point)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
      return true;
    default:
      return false;
  }
}

bool is_alphanumeric(char32_t code_point) {
  if (is_alphabetic(code_point) || is_numeric(code_point)) return true;
  if (code_point > kMaxCodePoint) return false;
  // A combining mark belongs to the character before it. The Alphabetic
  // property leaves out some that sit inside words: the Devanagari virama that
  // joins consonants (हिन्दी), the Thai tone marks (ที่นี่), an accent written apart (cafe + U+0301).
  switch (category(code_point)) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return true;
    default:
      return false;
  }
}

bool is_white_space(char32_t code_point) {
  // utf8proc has no White_Space property. White_Space is exactly the three
  // separator categories plus the controls TAB, LF, VT, FF, CR and NEL.
  if ((code_point >= 0x09 && code_point <= 0x0D) || code_point == 0x85) {
    return true;
  }
  if (code_point > kMaxCodePoint) {
    return false;
  }
  switch (category(code_point)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

char32_t fold_fullwidth(char32_t code_point) {
  constexpr char32_t kFirst = 0xFF01;
  constexpr char32_t kLast = 0xFF5E;
  constexpr char32_t kOffset = kFirst - U'!';
  return code_point >= kFirst && code_point <= kLast ? code_point - kOffset : code_point;
}

LowerCase lower_full(char32_t code_point) {
  // utf8proc_tolower gives the simple mapping. The only unconditional full
  // mapping that differs from it is U+0130 (capital I with dot above), which
  // lower-cases to "i" followed by U+0307 (combining dot above). The
  // context-dependent final-sigma rule is left out: whether a sigma becomes
  // σ or ς cannot change any outcome here, since no table entry holds a sigma.
  constexpr char32_t kCapitalIWithDot = 0x0130;
  constexpr char32_t kCombiningDotAbove = 0x0307;
  if (code_point == kCapitalIWithDot) {
    return {{U'i', kCombiningDotAbove}, 2};
  }
  if (code_point > kMaxCodePoint) {
    return {{code_point, 0}, 1};
  }
  return {{static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(code_point))), 0}, 1};
}

void append_lower(std::string& out, char32_t code_point) {
  const LowerCase lowered = lower_full(code_point);
  for (size_t i = 0; i < lowered.size; ++i) {
    append_utf8(out, lowered.code_points[i]);
  }
}

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const Decoded c = decode_at(text, pos);
    if (c.code_point == kInvalidByte) {
      out.push_back(text[pos]);
    } else {
      append_lower(out, c.code_point);
    }
    pos += c.length;
  }
  return out;
}

}  // namespace ombrix_redact::unicode
