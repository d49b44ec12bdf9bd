#include "ombrix_memory/search/terms/grams.h"

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/search/terms/script.h"
#include "ombrix_memory/search/terms/word_lists.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace unicode = ombrix_redact::unicode;

std::vector<std::string> bigrams(std::string_view text) {
  std::vector<std::string> grams;
  if (text.empty()) {
    return grams;
  }
  size_t first = 0;
  size_t second = unicode::decode_at(text, 0).length;
  while (second < text.size()) {
    const size_t end = second + unicode::decode_at(text, second).length;
    grams.emplace_back(text.substr(first, end - first));
    first = second;
    second = end;
  }
  return grams;
}

void collect_grams(std::string_view text, std::set<std::string>& grams) {
  const std::vector<ScriptRun> runs = segments(normalize(text));
  // Short Latin tokens such as "ai", "ui" or "q3" are too short for the
  // full-text index, so the gram index carries them.
  for (const ScriptRun& run : runs) {
    if (run.script == Script::Word && char_count(run.text) == 2 && has_letter(run.text) &&
        !is_short_stopword(run.text)) {
      grams.insert(run.text);
    }
  }
  for (const CjkUnit& unit : cjk_units(runs)) {
    if (unit.script == Script::Hiragana) {
      continue;
    }
    for (std::string& gram : bigrams(unit.base)) {
      if (grams.size() >= kMaxGrams) {
        return;
      }
      grams.insert(std::move(gram));
    }
  }
}

std::unordered_set<std::string> gram_set(std::string_view text) {
  std::set<std::string> grams;
  collect_grams(text, grams);
  return {grams.begin(), grams.end()};
}

std::string index_grams(std::optional<std::string_view> title, std::string_view body) {
  std::set<std::string> grams;
  if (title) {
    collect_grams(*title, grams);
  }
  collect_grams(body, grams);
  std::string joined;
  for (const std::string& gram : grams) {
    if (!joined.empty()) {
      joined.push_back(' ');
    }
    joined += gram;
  }
  return joined;
}

}  // namespace ombrix_memory::search::terms
