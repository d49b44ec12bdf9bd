#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_memory/search/terms/match_text.h"

namespace ombrix_memory::search::terms {

// Ranks the candidates of one lexical search: Okapi BM25 (k1 = 1.2, b = 0.75)
// over the query's concepts, plus a bonus for each multi-concept CJK phrase of
// the query found whole in a candidate. Built once per query from statistics
// the search gathered itself; holds no database handle and does no I/O.
class Scorer {
 public:
  // `document_frequencies` are in concept order and may be shorter than
  // `concepts`: a concept without one counts as found in one document. The
  // document count and each frequency are clamped so that every concept
  // weighs at least 0.01, however common; a count or an average length below
  // 1 (or not a number) counts as 1. Never fails.
  Scorer(std::string_view query, std::vector<Concept> concepts,
         std::span<const double> document_frequencies, double document_count,
         double average_length);

  // The score of `text`, always finite and 0 or positive: 0 when nothing of
  // the query occurs in it. Takes `text` mutably only for its gram cache.
  double score(MatchText& text) const;

  const std::vector<Concept>& concepts() const { return concepts_; }

  // One weight per concept, in concept order. The owner may rescale them after
  // construction and before scoring (the lexical searches multiply in their
  // entity boosts); the count stays that of the concepts.
  std::span<double> idf() { return idf_; }
  std::span<const double> idf() const { return idf_; }

  // The normalised CJK phrases of the query that earn the phrase bonus; built
  // only when at least two concepts are CJK, so usually empty.
  const std::vector<std::string>& phrases() const { return phrases_; }

  // The average candidate length in characters, at least 1.
  double average_length() const { return average_length_; }

 private:
  std::vector<Concept> concepts_;
  std::vector<double> idf_;
  std::vector<std::string> phrases_;
  double average_length_;
};

}  // namespace ombrix_memory::search::terms
