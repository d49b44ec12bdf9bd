#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix_memory::search::terms {

// The Unicode NFKC normal form of `text`. Text that passes the NFKC quick
// check is copied as it is, without decomposing and recomposing.
std::string nfkc(std::string_view text);

// The canonical decomposition (NFD) of `text`, left decomposed; invalid bytes
// are copied through.
std::string nfd(std::string_view text);

// The comparison form of all text lexical search matches, query words and
// documents alike: NFKC, then every character replaced by its own full
// lower-case mapping with no context rule, and the final sigma (U+03C2) by the
// ordinary small sigma, so ΟΔΟΣ, οδος and οδοσ compare equal.
std::string normalize(std::string_view text);

// `text` lower-cased as a whole string: the full per-character mapping plus the
// final-sigma rule (a capital sigma that ends a word becomes U+03C2), for keys
// and labels that are shown or stored as words are written. Never compare it
// with normalize's output.
std::string lowercase(std::string_view text);

// Number of characters of `text`; an invalid byte counts as one.
size_t char_count(std::string_view text);

// Whether `text` holds a letter (an alphabetic character).
bool has_letter(std::string_view text);

}  // namespace ombrix_memory::search::terms
