#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix_memory::search::query {

// `text` with every character lower-cased one by one and every character that
// is not alphanumeric (invalid bytes included) taken as a gap; the words are
// joined by single spaces. "Q3 plan: Alice's deck!" gives "q3 plan alice s deck".
std::string normalize_words(std::string_view text);

// Whether any of `phrases` occurs in `words` (normalize_words output) as whole
// words: "meeting" does not match "meetings".
bool contains_phrase(std::string_view words, std::span<const std::string_view> phrases);

// Whether the lower-case form of `word` names a kind of record (meeting,
// project, brief, ...) rather than a person or thing, so a capitalised word at
// the start of a question does not become a name.
bool is_source_cue(std::string_view word);

// The pieces of `text` between characters that are not alphanumeric, as typed,
// without empty pieces.
std::vector<std::string_view> alphanumeric_pieces(std::string_view text);

}  // namespace ombrix_memory::search::query
