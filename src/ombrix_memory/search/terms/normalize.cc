#include "ombrix_memory/search/terms/normalize.h"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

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

// A conservative NFKC quick check of one character: true only when the
// character can neither change nor combine with a neighbour under NFKC.
bool stays_under_nfkc(char32_t c) {
  if (c < 0x80 || c == unicode::kInvalidByte) {
    return true;
  }
  const utf8proc_property_t* property = utf8proc_get_property(static_cast<utf8proc_int32_t>(c));
  const bool combines_after = property->comb_index != UINT16_MAX && property->comb_index >= kSecondOfComposition;
  return property->decomp_seqindex == UINT16_MAX && property->combining_class == 0 && !combines_after &&
         !is_hangul_medial_or_final(c);
}

bool passes_quick_check(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (!stays_under_nfkc(c.code_point)) {
      return false;
    }
    pos += c.length;
  }
  return true;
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

std::string normalize(std::string_view text) {
  std::string out = unicode::lower(nfkc(text));
  // Lower-casing keeps a typed ς but turns a capital Σ into σ, so one word
  // would compare unequal depending on how it was written. The bytes CF 82
  // only ever encode ς: CF always starts a character.
  constexpr std::string_view kFinalSigmaUtf8 = "\xCF\x82";
  for (size_t at = out.find(kFinalSigmaUtf8); at != std::string::npos; at = out.find(kFinalSigmaUtf8, at + 2)) {
    out[at + 1] = '\x83';  // σ, U+03C3
  }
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
