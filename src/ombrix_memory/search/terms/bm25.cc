#include "ombrix_memory/search/terms/bm25.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "ombrix_memory/search/terms/dates.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/search/terms/script.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

namespace unicode = ombrix_redact::unicode;

constexpr double kK1 = 1.2;
constexpr double kB = 0.75;
// However common a concept, it keeps some weight, so a query of only common
// words still ranks its candidates.
constexpr double kMinIdf = 0.01;
// The share of the mean concept weight that each whole phrase adds.
constexpr double kPhraseBonus = 0.5;

// NaN fails the comparison, so it falls back to 1 as well.
double at_least_one(double value) { return value >= 1.0 ? value : 1.0; }

double inverse_document_frequency(double df, double n) {
  if (df < 0.0) {
    df = 0.0;
  }
  if (df > n) {
    df = n;
  }
  const double idf = std::log(1.0 + (n - df + 0.5) / (df + 0.5));
  // A NaN frequency gives a NaN weight, which takes the floor too.
  return idf >= kMinIdf ? idf : kMinIdf;
}

bool is_cjk_script(Script s) {
  return s == Script::Han || s == Script::Hiragana || s == Script::Katakana || s == Script::Hangul;
}

// Maximal runs of CJK characters of any of the four classes; a space, a Latin
// letter or a punctuation mark ends a run.
std::vector<std::string_view> cjk_runs(std::string_view text) {
  std::vector<std::string_view> runs;
  size_t start = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    if (!is_cjk_script(script(c.code_point))) {
      if (pos > start) {
        runs.push_back(text.substr(start, pos - start));
      }
      start = pos + c.length;
    }
    pos += c.length;
  }
  if (pos > start) {
    runs.push_back(text.substr(start, pos - start));
  }
  return runs;
}

// Trailing particles and okurigana ("資料を") are not part of what the query
// names, and would keep a candidate that says "資料が" from matching.
std::string_view without_trailing_hiragana(std::string_view run) {
  while (!run.empty()) {
    const unicode::Decoded last = unicode::decode_before(run, run.size());
    if (script(last.code_point) != Script::Hiragana) {
      break;
    }
    run.remove_suffix(last.length);
  }
  return run;
}

size_t concepts_in(std::string_view run, const std::vector<Concept>& concepts) {
  size_t count = 0;
  for (const Concept& c : concepts) {
    const std::string* needle = c.word ? &*c.word : (c.grams.empty() ? nullptr : &c.grams.front());
    if (needle != nullptr && run.find(*needle) != std::string_view::npos) {
      ++count;
    }
  }
  return count;
}

// Phrases are taken from the query only when it holds two CJK concepts or
// more, since one concept cannot make a multi-concept phrase.
std::vector<std::string> cjk_phrases(std::string_view query, const std::vector<Concept>& concepts) {
  std::vector<std::string> phrases;
  size_t cjk_concepts = 0;
  for (const Concept& c : concepts) {
    cjk_concepts += c.cjk ? 1 : 0;
  }
  if (cjk_concepts < 2) {
    return phrases;
  }
  const std::string q = normalize(strip_japanese_dates(nfkc(query)));
  for (std::string_view run : cjk_runs(q)) {
    run = without_trailing_hiragana(run);
    if (concepts_in(run, concepts) >= 2 && char_count(run) > 2) {
      phrases.emplace_back(run);
    }
  }
  return phrases;
}

}  // namespace

Scorer::Scorer(std::string_view query, std::vector<Concept> concepts,
               std::span<const double> document_frequencies, double document_count,
               double average_length)
    : concepts_(std::move(concepts)), average_length_(at_least_one(average_length)) {
  const double n = at_least_one(document_count);
  idf_.reserve(concepts_.size());
  for (size_t i = 0; i < concepts_.size(); ++i) {
    const double df = i < document_frequencies.size() ? document_frequencies[i] : 1.0;
    idf_.push_back(inverse_document_frequency(df, n));
  }
  phrases_ = cjk_phrases(query, concepts_);
}

double Scorer::score(MatchText& text) const {
  if (concepts_.empty()) {
    return 0.0;
  }
  const double dl = static_cast<double>(text.document_length());
  const double length_norm = kK1 * ((1.0 - kB) + kB * dl / average_length_);
  double sum = 0.0;
  double idf_sum = 0.0;
  for (size_t i = 0; i < concepts_.size(); ++i) {
    idf_sum += idf_[i];
    const double tf = text.frequency(concepts_[i]);
    if (tf > 0.0) {
      sum += idf_[i] * tf * (kK1 + 1.0) / (tf + length_norm);
    }
  }
  const double mean_idf = idf_sum / static_cast<double>(idf_.size());
  for (const std::string& phrase : phrases_) {
    if (text.title().find(phrase) != std::string::npos || text.body().find(phrase) != std::string::npos) {
      sum += kPhraseBonus * mean_idf;
    }
  }
  // Owners rescale the weights, so a NaN, infinite or negative one could reach
  // the sum; callers rely on a finite score that is 0 or positive.
  return std::isfinite(sum) && sum > 0.0 ? sum : 0.0;
}

}  // namespace ombrix_memory::search::terms
