#include "ombrix_memory/search/terms/match_text.h"

#include <algorithm>

#include "ombrix_memory/search/terms/grams.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/search/terms/occurrences.h"

namespace ombrix_memory::search::terms {
namespace {

// A hit in the heading says more about the document than one in its body.
constexpr double kTitleWeight = 2;

std::optional<std::string_view> needle_of(const Concept& wanted) {
  if (wanted.word) {
    return *wanted.word;
  }
  if (wanted.grams.size() == 1) {
    return wanted.grams.front();
  }
  return std::nullopt;
}

}  // namespace

MatchText::MatchText(std::string_view title, std::string_view body)
    : title_(normalize(title)),
      body_(normalize(body)),
      length_(char_count(body_)),
      title_length_(char_count(title_)) {}

double MatchText::frequency(const Concept& wanted) {
  if (const std::optional<std::string_view> needle = needle_of(wanted)) {
    const double found =
        kTitleWeight * occurrences(title_, *needle, wanted.short_word) + occurrences(body_, *needle, wanted.short_word);
    if (found > 0) {
      return found;
    }
  }
  if (wanted.grams.empty() || wanted.short_word) {
    return 0;
  }
  // The same CJK word may be written with other okurigana (取消 and 取り消し),
  // which only the grams of the whole document reveal.
  if (!gram_cache_) {
    gram_cache_ = gram_set(title_);
    gram_cache_->merge(gram_set(body_));
  }
  return std::ranges::all_of(wanted.grams, [&](const std::string& gram) { return gram_cache_->contains(gram); }) ? 1.0
                                                                                                                 : 0.0;
}

}  // namespace ombrix_memory::search::terms
