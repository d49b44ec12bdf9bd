#include "ombrix_memory/search/federated/anchors.h"

#include <algorithm>

#include "ombrix_memory/search/query/fts.h"
#include "ombrix_memory/search/query/words.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/search/terms/script.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::federated {
namespace {

namespace unicode = ombrix_redact::unicode;

constexpr size_t kMaxAnchorChars = 96;
constexpr size_t kMinTermAnchorChars = 10;

bool is_cjk(char32_t c) {
  switch (terms::script(c)) {
    case terms::Script::Han:
    case terms::Script::Hiragana:
    case terms::Script::Katakana:
    case terms::Script::Hangul: return true;
    case terms::Script::Word:
    case terms::Script::Other: return false;
  }
  return false;
}

bool has_cjk(std::string_view text) { return std::ranges::any_of(unicode::code_points(text), is_cjk); }

bool contains_word(const std::string& normalized_text, std::string_view word) {
  return normalized_text.find(" " + std::string(word) + " ") != std::string::npos;
}

// Names and codes stand out: a concept mixing letters and digits (q3, gpt4),
// or written in capitals (API, NASA).
bool looks_like_name(std::string_view label) {
  size_t letters = 0;
  size_t digits = 0;
  bool all_upper = true;
  for (const char32_t c : unicode::code_points(label)) {
    if (c < 0x80 && c >= '0' && c <= '9') {
      ++digits;
    } else if (unicode::is_alphabetic(c)) {
      ++letters;
      const unicode::LowerCase lower = unicode::lower_full(c);
      if (lower.size != 1 || lower.code_points[0] == c) all_upper = false;
    }
  }
  return (letters >= 1 && digits >= 1) || (letters >= 2 && all_upper);
}

bool has_text_anchor(const std::vector<AnchorCheck>& anchors, std::string_view text) {
  return std::ranges::any_of(anchors, [&](const AnchorCheck& anchor) {
    const auto* existing = std::get_if<std::string>(&anchor);
    return existing != nullptr && *existing == text;
  });
}

// Whether exactly one candidate holds `term` as a word.
bool in_exactly_one(const CandidateMap& candidates, std::string_view term) {
  size_t holders = 0;
  for (const auto& [key, candidate] : candidates) {
    if (contains_word(candidate.field_match.normalized_text, term) && ++holders == 2) return false;
  }
  return holders == 1;
}

}  // namespace

std::vector<AnchorCheck> query_anchors(std::span<const PlanAnchor> plan_anchors,
                                       std::span<const terms::Concept> concepts, std::string_view query,
                                       const CandidateMap& candidates) {
  std::vector<AnchorCheck> anchors;
  const auto full = [&] { return anchors.size() >= kMaxAnchorChecks; };
  for (const PlanAnchor& anchor : plan_anchors) {
    if (full()) return anchors;
    if (terms::char_count(anchor.text) <= kMaxAnchorChars) anchors.emplace_back(anchor.text);
  }
  for (size_t index = 0; index < concepts.size(); ++index) {
    if (full()) return anchors;
    const terms::Concept& concept_ = concepts[index];
    if (terms::char_count(concept_.label) > kMaxAnchorChars) continue;
    if (concept_.short_word || concept_.cjk || looks_like_name(concept_.label)) anchors.emplace_back(index);
  }
  for (const std::string& label : query::lexical_terms(query)) {
    if (full()) return anchors;
    const std::string term = terms::lowercase(label);
    const size_t chars = terms::char_count(term);
    if (chars < kMinTermAnchorChars || chars > kMaxAnchorChars || has_cjk(term) || query::is_source_cue(term) ||
        has_text_anchor(anchors, term)) {
      continue;
    }
    if (in_exactly_one(candidates, term)) anchors.emplace_back(term);
  }
  return anchors;
}

size_t covered_anchors(std::span<const AnchorCheck> anchors, const Candidate& candidate) {
  const std::string& text = candidate.field_match.normalized_text;
  return static_cast<size_t>(std::ranges::count_if(anchors, [&](const AnchorCheck& anchor) {
    if (const auto* index = std::get_if<size_t>(&anchor)) {
      const std::vector<bool>& hits = candidate.field_match.concept_hits;
      return *index < hits.size() && hits[*index];
    }
    const std::string& wanted = std::get<std::string>(anchor);
    return has_cjk(wanted) ? text.find(wanted) != std::string::npos : contains_word(text, wanted);
  }));
}

}  // namespace ombrix_memory::search::federated
