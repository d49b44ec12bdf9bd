#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 decoding and the Unicode properties the text functions of every library
// ask about (letters, digits, white space, lower-casing): utf8proc's tables, and
// ICU's for the one property utf8proc lacks (Alphabetic).
//
// Invalid UTF-8 is never an error here: a byte that does not start a valid
// sequence (a stray continuation byte, a truncated or overlong sequence, an
// encoded surrogate, a byte above F4) decodes as one opaque character of one
// byte, kInvalidByte. No predicate holds for it, so it is never a letter,
// digit, white space or hidden character, and every function that copies text
// copies it through unchanged.
namespace ombrix_redact::unicode {

// Stands for a byte that is not valid UTF-8; lies outside the code point range.
inline constexpr char32_t kInvalidByte = 0x110000;

struct Decoded {
  char32_t code_point;  // kInvalidByte for an invalid byte
  size_t length;        // bytes taken, 1 to 4
};

// The character that starts at `pos`, as decode_at finds it, for a byte that
// is not ASCII. Requires pos < text.size().
Decoded decode_sequence_at(std::string_view text, size_t pos);

// The character that starts at `pos`. Requires pos < text.size().
//
// Text is decoded a character at a time wherever it is searched or cleaned,
// so ASCII and the two- and three-byte sequences that can be neither overlong
// nor a surrogate (Latin, Greek, Cyrillic, most CJK) are decoded inline; the
// rest goes through the full validation.
inline Decoded decode_at(std::string_view text, size_t pos) {
  const auto first = static_cast<unsigned char>(text[pos]);
  if (first < 0x80) {
    return {first, 1};
  }
  const auto continuation = [&](size_t at) {
    return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  };
  const auto low_bits = [&](size_t at) { return static_cast<char32_t>(static_cast<unsigned char>(text[at]) & 0x3F); };
  if (first >= 0xC2 && first <= 0xDF && continuation(pos + 1)) {
    return {static_cast<char32_t>(first & 0x1F) << 6 | low_bits(pos + 1), 2};
  }
  if (first >= 0xE1 && first <= 0xEF && first != 0xED && continuation(pos + 1) && continuation(pos + 2)) {
    return {static_cast<char32_t>(first & 0x0F) << 12 | low_bits(pos + 1) << 6 | low_bits(pos + 2), 3};
  }
  return decode_sequence_at(text, pos);
}

// The character that ends just before `pos`, as decode_at would have found it
// when walking forward over valid text; an invalid byte at pos - 1 otherwise.
// Looks back at most four bytes. Requires 0 < pos <= text.size().
Decoded decode_before(std::string_view text, size_t pos);

// The first position at or after `pos` whose character does not satisfy `keep`
// (a predicate on code points), or text.size().
template <class Predicate>
size_t skip_while(std::string_view text, size_t pos, Predicate keep) {
  while (pos < text.size()) {
    const Decoded c = decode_at(text, pos);
    if (!keep(c.code_point)) {
      break;
    }
    pos += c.length;
  }
  return pos;
}

// `text` without the characters at either end for which `drop` (a predicate on
// code points) holds. An invalid byte is never dropped unless `drop` says so.
template <class Predicate>
std::string_view trim_if(std::string_view text, Predicate drop) {
  text.remove_prefix(skip_while(text, 0, drop));
  while (!text.empty()) {
    const Decoded last = decode_before(text, text.size());
    if (!drop(last.code_point)) {
      break;
    }
    text.remove_suffix(last.length);
  }
  return text;
}

// `text` without Unicode white space at either end; invalid bytes are kept.
std::string_view trim_white_space(std::string_view text);

// Whether `text` is valid UTF-8 throughout.
bool is_valid_utf8(std::string_view text);

// The longest start of `text` that holds at most `count` characters (an
// invalid byte counting as one), so a cut never splits a character.
std::string_view first_characters(std::string_view text, size_t count);

// The words of `text`: its maximal runs of characters that are not white
// space, in order. Invalid bytes belong to words.
std::vector<std::string_view> split_white_space(std::string_view text);

// The words of `text` joined by single spaces: runs of white space become one
// space, and none is left at either end.
std::string collapse_white_space(std::string_view text);

// The characters of `text` in order, invalid bytes as kInvalidByte.
std::u32string code_points(std::string_view text);

// Appends the UTF-8 encoding of a valid code point.
void append_utf8(std::string& out, char32_t code_point);

// Letters: the Unicode Alphabetic property (the categories L* and Nl, and the
// marks that belong to letters, such as Devanagari and Thai vowel signs).
bool is_alphabetic(char32_t code_point);
// Numbers: the general categories Nd, Nl and No.
bool is_numeric(char32_t code_point);
// A character of a word: alphabetic, numeric, or a combining mark, which
// belongs to the character it follows and so never splits a word.
bool is_alphanumeric(char32_t code_point);
// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

// The full-width ASCII variants U+FF01-U+FF5E as their ASCII characters; any
// other code point unchanged.
char32_t fold_fullwidth(char32_t code_point);

// The full lower-case mapping of one code point: one code point, or two.
// kInvalidByte maps to itself.
struct LowerCase {
  std::array<char32_t, 2> code_points;
  size_t size;
};
LowerCase lower_full(char32_t code_point);

// Appends the full lower-case mapping of a code point other than kInvalidByte.
void append_lower(std::string& out, char32_t code_point);

// Every character of `text` replaced by its full lower-case mapping, with no
// context rule (a final capital sigma becomes the ordinary small sigma);
// invalid bytes copied as they are.
std::string lower(std::string_view text);

}  // namespace ombrix_redact::unicode
