#include "ombrix_memory/search/terms/normalize.h"

#include <utf8proc.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

namespace unicode = ombrix_redact::unicode;

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kFinalSigma = 0x03C2;

// utf8proc marks a character that can be the second of a canonical
// composition with a combination index of 0x8000 or more.
constexpr utf8proc_uint16_t kSecondOfComposition = 0x8000;

// Hangul vowel and trailing jamo compose with the syllable before them by
// arithmetic, outside utf8proc's composition table. utf8proc also absorbs
// U+11A7 (the trailing base) after a syllable, so it is treated as composing.
bool is_hangul_medial_or_final(char32_t c) { return (c >= 0x1161 && c <= 0x1175) || (c >= 0x11A7 && c <= 0x11C2); }

const utf8proc_property_t& property_of(char32_t c) {
  return *utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
}

// A starter that nothing before it can compose with or be reordered around.
bool is_closed_starter(char32_t c, const utf8proc_property_t& property) {
  const bool combines_after = property.comb_index != UINT16_MAX && property.comb_index >= kSecondOfComposition;
  return property.combining_class == 0 && !combines_after && !is_hangul_medial_or_final(c);
}

// What normalize does with one valid character other than ASCII.
struct CharClass {
  // A closed starter whose compatibility decomposition starts with a closed
  // starter: nothing before it reaches into it, so NFKC may normalise the text
  // on either side of it apart.
  bool boundary_before = false;
  // A boundary that is also its own NFKC form: NFKC leaves it as it is,
  // whatever stands around it.
  bool stays = false;
  // Lower-casing changes it.
  bool lowers = false;
};

// Whether `c`, a closed starter with a decomposition (é, が, Ａ), is a
// boundary, and whether it stays: its decomposition and its NFKC form alone
// decide.
CharClass classify_decomposable(char32_t c) {
  constexpr utf8proc_ssize_t kLongestDecomposition = 32;
  utf8proc_int32_t decomposed[kLongestDecomposition];
  const utf8proc_ssize_t count =
      utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), decomposed, kLongestDecomposition,
                              static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_COMPAT), nullptr);
  if (count <= 0 || count > kLongestDecomposition) {
    return {};
  }
  const auto first = static_cast<char32_t>(decomposed[0]);
  if (!is_closed_starter(first, property_of(first))) {
    return {};
  }
  std::string alone;
  unicode::append_utf8(alone, c);
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(alone.data()), static_cast<utf8proc_ssize_t>(alone.size()),
                   &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
  const bool stays =
      length >= 0 && std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length)) == alone;
  return {.boundary_before = true, .stays = stays};
}

// By the rule of the standard's quick check, a character stays when it is a
// starter that is its own normal form and that no neighbour combines with.
CharClass classify(char32_t c) {
  const utf8proc_property_t& property = property_of(c);
  // Without a lower-case mapping utf8proc_tolower answers the character itself.
  const bool lowers = property.lowercase_seqindex != UINT16_MAX;
  if (!is_closed_starter(c, property)) {
    return {.lowers = lowers};
  }
  if (property.decomp_seqindex == UINT16_MAX) {
    return {.boundary_before = true, .stays = true, .lowers = lowers};
  }
  CharClass found = classify_decomposable(c);
  found.lowers = lowers;
  return found;
}

// Documents are normalised whole for every search that reads them back, and
// the same few thousand characters make up most text of a language, so the
// classes of the first planes are kept once known: bit 0 known, then
// boundary, stays and lowers. Two threads that race for one entry store the
// same answer.
constexpr char32_t kRememberedBelow = 0x30000;
std::array<std::atomic<uint8_t>, kRememberedBelow> remembered_classes{};

CharClass char_class(char32_t c) {
  if (c >= kRememberedBelow) {
    return classify(c);
  }
  std::atomic<uint8_t>& known = remembered_classes[c];
  uint8_t bits = known.load(std::memory_order_relaxed);
  if (bits == 0) {
    const CharClass found = classify(c);
    bits = static_cast<uint8_t>(1 | (found.boundary_before ? 2 : 0) | (found.stays ? 4 : 0) | (found.lowers ? 8 : 0));
    known.store(bits, std::memory_order_relaxed);
  }
  return {.boundary_before = (bits & 2) != 0, .stays = (bits & 4) != 0, .lowers = (bits & 8) != 0};
}

// True only when the character can neither change nor combine with a
// neighbour under NFKC.
bool stays_under_nfkc(char32_t c) { return c < 0x80 || c == unicode::kInvalidByte || char_class(c).stays; }

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Where the stretch of ASCII bytes that starts at `pos` ends. Most text is
// ASCII, so it is looked at eight bytes at a time.
size_t ascii_end(std::string_view text, size_t pos) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  for (uint64_t word = 0; pos + sizeof word <= text.size(); pos += sizeof word) {
    std::memcpy(&word, text.data() + pos, sizeof word);
    if ((word & kHighBits) != 0) {
      break;
    }
  }
  while (pos < text.size() && is_ascii(text[pos])) {
    ++pos;
  }
  return pos;
}

bool passes_quick_check(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    if (is_ascii(text[pos])) {
      pos = ascii_end(text, pos);
      continue;
    }
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (!stays_under_nfkc(c.code_point)) {
      return false;
    }
    pos += c.length;
  }
  return true;
}

// Where NFKC may split `text` next, at or after `pos`: before ASCII or another
// boundary character, or before an invalid byte, which nfkc passes through
// between the valid stretches it normalises apart.
size_t next_boundary(std::string_view text, size_t pos) {
  while (pos < text.size() && !is_ascii(text[pos])) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (c.code_point == unicode::kInvalidByte || char_class(c.code_point).boundary_before) {
      break;
    }
    pos += c.length;
  }
  return pos;
}

// ASCII upper case is the only ASCII that lower-casing changes. Eight bytes
// are lowered at a time: below 0x80, adding 0x3F to a byte sets its top bit
// from 'A' up and adding 0x25 from past 'Z', never carrying into the next.
void append_ascii_lower(std::string& out, std::string_view ascii) {
  constexpr uint64_t kHighBits = 0x8080808080808080;
  constexpr uint64_t kFromA = 0x3F3F3F3F3F3F3F3F;
  constexpr uint64_t kPastZ = 0x2525252525252525;
  const size_t start = out.size();
  out.append(ascii);
  char* const bytes = out.data() + start;
  size_t i = 0;
  for (uint64_t word = 0; i + sizeof word <= ascii.size(); i += sizeof word) {
    std::memcpy(&word, bytes + i, sizeof word);
    const uint64_t upper = (word + kFromA) & ~(word + kPastZ) & kHighBits;
    word |= upper >> 2;
    std::memcpy(bytes + i, &word, sizeof word);
  }
  for (; i < ascii.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    bytes[i] = static_cast<char>(static_cast<unsigned>(c - 'A') < 26U ? c + ('a' - 'A') : c);
  }
}

// Lower-casing keeps a typed ς but turns a capital Σ into σ, so one word
// would compare unequal depending on how it was written. The bytes CF 82
// only ever encode ς: CF always starts a character.
void fold_final_sigma(std::string& out) {
  constexpr std::string_view kFinalSigmaUtf8 = "\xCF\x82";
  for (size_t at = out.find(kFinalSigmaUtf8); at != std::string::npos; at = out.find(kFinalSigmaUtf8, at + 2)) {
    out[at + 1] = '\x83';  // σ, U+03C3
  }
}

// `valid`, text that is valid UTF-8 throughout, in the normal form `form` names.
void append_mapped_valid(std::string& out, std::string_view valid, utf8proc_option_t form) {
  if (valid.empty()) {
    return;
  }
  utf8proc_uint8_t* mapped = nullptr;
  const utf8proc_ssize_t length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), static_cast<utf8proc_ssize_t>(valid.size()),
                   &mapped, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | form));
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owned(mapped, &std::free);
  if (length < 0) {
    // Only an allocation failure is left once the input is valid; keeping the
    // text as written is the closest answer that does not fail.
    out.append(valid);
    return;
  }
  out.append(reinterpret_cast<const char*>(mapped), static_cast<size_t>(length));
}

// utf8proc refuses invalid UTF-8 as a whole, so the valid stretches are
// normalised one by one and each invalid byte is copied between them.
std::string map_valid_stretches(std::string_view text, utf8proc_option_t form) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (c.code_point == unicode::kInvalidByte) {
      append_mapped_valid(out, text.substr(start, pos - start), form);
      out.push_back(text[pos]);
      start = pos + 1;
    }
    pos += c.length;
  }
  append_mapped_valid(out, text.substr(start), form);
  return out;
}

}  // namespace

std::string nfkc(std::string_view text) {
  if (passes_quick_check(text)) {
    return std::string(text);
  }
  return map_valid_stretches(text, static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
}

std::string nfd(std::string_view text) { return map_valid_stretches(text, UTF8PROC_DECOMPOSE); }

// Documents are normalised whole for every search that reads them back, so
// normalize checks and lower-cases in one pass, each character decoded and
// looked up once, copies the characters it leaves alone in runs, and hands
// to the full algorithm only the stretches between two boundaries that hold
// a character NFKC could change. NFKC of a text is the NFKC of its pieces
// split before boundaries, and lower-casing and the sigma fold go character
// by character, so the answer is that of the whole.
std::string normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Characters copied as they are wait in a run from `unchanged` to the
  // current place, written out before anything else is.
  size_t unchanged = 0;
  const auto write_unchanged = [&](size_t pos) {
    out.append(text.substr(unchanged, pos - unchanged));
    unchanged = pos;
  };
  // Where the text may be split last, and how much of `out` comes before it.
  size_t split = 0;
  size_t split_out = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    if (is_ascii(text[pos])) {
      write_unchanged(pos);
      const size_t ascii = ascii_end(text, pos);
      append_ascii_lower(out, text.substr(pos, ascii - pos));
      split = ascii - 1;
      split_out = out.size() - 1;
      pos = unchanged = ascii;
      continue;
    }
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (c.code_point == unicode::kInvalidByte) {
      write_unchanged(pos);
      out.push_back(text[pos]);
      split = pos = unchanged = pos + 1;
      split_out = out.size();
      continue;
    }
    const CharClass kind = char_class(c.code_point);
    if (kind.boundary_before) {
      split = pos;
      split_out = out.size() + (pos - unchanged);
    }
    if (!kind.stays) {
      write_unchanged(pos);
      const size_t end = next_boundary(text, pos + c.length);
      out.resize(split_out);
      out += unicode::lower(nfkc(text.substr(split, end - split)));
      split = pos = unchanged = end;
      split_out = out.size();
      continue;
    }
    if (kind.lowers) {
      write_unchanged(pos);
      unicode::append_lower(out, c.code_point);
      unchanged = pos + c.length;
    }
    pos += c.length;
  }
  write_unchanged(pos);
  fold_final_sigma(out);
  return out;
}

std::string lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    const size_t next = pos + c.length;
    if (c.code_point == unicode::kInvalidByte) {
      out.push_back(text[pos]);
    } else if (c.code_point == kCapitalSigma && pos > 0 &&
               unicode::is_alphabetic(unicode::decode_before(text, pos).code_point) &&
               (next == text.size() || !unicode::is_alphabetic(unicode::decode_at(text, next).code_point))) {
      // A sigma that ends a word takes its final form.
      unicode::append_utf8(out, kFinalSigma);
    } else {
      unicode::append_lower(out, c.code_point);
    }
    pos = next;
  }
  return out;
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); ++count) {
    if (is_ascii(text[pos])) {
      const size_t end = ascii_end(text, pos);
      count += end - pos - 1;
      pos = end;
      continue;
    }
    pos += unicode::decode_at(text, pos).length;
  }
  return count;
}

bool has_letter(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (unicode::is_alphabetic(c.code_point)) {
      return true;
    }
    pos += c.length;
  }
  return false;
}

}  // namespace ombrix_memory::search::terms
