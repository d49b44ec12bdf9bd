#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix_memory::search::terms {

// One thing a query looks for.
struct Concept {
  // As typed, after NFKC and date stripping, in the case typed.
  std::string label{};
  // Gram terms searched in the gram index; MatchText checks them as a set.
  std::vector<std::string> grams{};
  // In normalize's form; searched as one quoted full-text phrase and counted in texts.
  std::optional<std::string> word{};
  // A two-character word: counts need word boundaries, no gram-set fallback.
  bool short_word = false;
  // Came from a CJK unit.
  bool cjk = false;

  bool operator==(const Concept&) const = default;
};

// Whether two concepts look for the same thing: equal grams and equal word;
// the label and the flags take no part.
bool same_concept(const Concept& a, const Concept& b);

// Most concepts one query yields.
inline constexpr size_t kMaxConcepts = 24;

// Most characters of the query one concept covers: a longer run (or CJK unit)
// is searched by its beginning. This caps the grams a query uses at 127 a
// concept, each gram one more phrase ANDed into the gram index's full-text
// expression, whose cost grows with the square of their number (16,000 take
// half a second, a megabyte of pasted Chinese minutes, all in one statement
// that nothing cancels), and likewise bounds the trigram phrase of the word.
// No typed question holds so long a run: CJK sentences break at punctuation
// or kana well before, and the longest Latin tokens people search for (a
// SHA-512 in hex) fit, so questions keep exactly the concepts they had.
inline constexpr size_t kMaxConceptChars = 128;

// The concepts of `query` in the order found, without repeats: words of three
// or more characters that are not stopwords or time words, two-character words
// with a letter, then CJK units; hiragana-only words only when nothing else was
// found. Relative Japanese dates are removed first.
std::vector<Concept> query_concepts(std::string_view query);

}  // namespace ombrix_memory::search::terms
