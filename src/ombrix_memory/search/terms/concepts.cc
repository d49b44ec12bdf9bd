#include "ombrix_memory/search/terms/concepts.h"

#include <algorithm>

#include "ombrix_memory/search/terms/dates.h"
#include "ombrix_memory/search/terms/grams.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/search/terms/script.h"
#include "ombrix_memory/search/terms/word_lists.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

// Two characters is the shortest word or gram a query searches for.
constexpr size_t kShortLength = 2;

// The part of `text` one concept covers: its first kMaxConceptChars characters.
std::string_view covered(std::string_view text) {
  size_t end = 0;
  for (size_t count = 0; count < kMaxConceptChars && end < text.size(); ++count) {
    end += ombrix_redact::unicode::decode_at(text, end).length;
  }
  return text.substr(0, end);
}

void add(std::vector<Concept>& concepts, Concept candidate) {
  if (concepts.size() >= kMaxConcepts ||
      std::ranges::any_of(concepts, [&](const Concept& known) { return same_concept(known, candidate); })) {
    return;
  }
  concepts.push_back(std::move(candidate));
}

void add_words(std::vector<Concept>& concepts, const std::vector<ScriptRun>& runs) {
  for (const ScriptRun& run : runs) {
    if (run.script != Script::Word) {
      continue;
    }
    const std::string_view text = covered(run.text);
    std::string lower = normalize(text);
    const size_t length = char_count(text);
    if (length > kShortLength && !is_query_stopword(lower) && !is_query_time_word(lower)) {
      add(concepts,
          {.label = std::string(text), .grams = {}, .word = std::move(lower), .short_word = false, .cjk = false});
    } else if (length == kShortLength && has_letter(text) && !is_short_stopword(lower)) {
      add(concepts,
          {.label = std::string(text), .grams = {std::move(lower)}, .word = {}, .short_word = true, .cjk = false});
    }
  }
}

// The concept of one CJK unit of at least two characters, `lower_base` being
// the normal form of its covered base. A two-character word is searched by its
// one gram; a longer one by its word, with its grams as the fallback for
// okurigana written differently.
Concept cjk_concept(const CjkUnit& unit, std::string lower_base) {
  const std::string_view surface = covered(unit.surface);
  Concept concept_of_unit{.label = std::string(surface), .grams = {}, .word = {}, .short_word = false, .cjk = true};
  const bool short_unit = char_count(lower_base) == kShortLength;
  if (unit.script == Script::Han) {
    std::string lower_surface = normalize(surface);
    if (short_unit) {
      if (char_count(lower_surface) > kShortLength) {
        concept_of_unit.word = std::move(lower_surface);
      }
      concept_of_unit.grams = {std::move(lower_base)};
    } else {
      concept_of_unit.grams = bigrams(lower_base);
      concept_of_unit.word = unit.inner_kana ? std::move(lower_surface) : std::move(lower_base);
    }
  } else if (short_unit) {
    concept_of_unit.grams = {std::move(lower_base)};
  } else {
    concept_of_unit.word = std::move(lower_base);
  }
  return concept_of_unit;
}

void add_cjk(std::vector<Concept>& concepts, const std::vector<CjkUnit>& units) {
  for (const CjkUnit& unit : units) {
    std::string lower_base = normalize(covered(unit.base));
    if (unit.script == Script::Hiragana || char_count(lower_base) < kShortLength || is_cjk_filler(lower_base)) {
      continue;
    }
    add(concepts, cjk_concept(unit, std::move(lower_base)));
  }
}

// A query written only in hiragana still searches, by its longer words.
void add_hiragana(std::vector<Concept>& concepts, const std::vector<CjkUnit>& units) {
  for (const CjkUnit& unit : units) {
    const std::string_view base = covered(unit.base);
    std::string lower_base = normalize(base);
    if (unit.script == Script::Hiragana && char_count(lower_base) > kShortLength) {
      add(concepts,
          {.label = std::string(base), .grams = {}, .word = std::move(lower_base), .short_word = false, .cjk = true});
    }
  }
}

}  // namespace

bool same_concept(const Concept& a, const Concept& b) { return a.grams == b.grams && a.word == b.word; }

std::vector<Concept> query_concepts(std::string_view query) {
  const std::vector<ScriptRun> runs = segments(strip_japanese_dates(nfkc(query)));
  const std::vector<CjkUnit> units = cjk_units(runs);
  std::vector<Concept> concepts;
  add_words(concepts, runs);
  add_cjk(concepts, units);
  if (concepts.empty()) {
    add_hiragana(concepts, units);
  }
  return concepts;
}

}  // namespace ombrix_memory::search::terms
