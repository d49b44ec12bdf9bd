#include "ombrix_memory/search/excerpt/positions.h"

#include <string>

#include "ombrix_memory/search/terms/script.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::excerpt {
namespace {

namespace unicode = ombrix_redact::unicode;

bool is_boundary(char32_t c) {
  if (!unicode::is_alphanumeric(c)) return true;
  const terms::Script s = terms::script(c);
  return s == terms::Script::Han || s == terms::Script::Hiragana || s == terms::Script::Katakana ||
         s == terms::Script::Hangul;
}

}  // namespace

std::vector<size_t> find_all(std::u32string_view text, std::u32string_view needle, bool whole_word) {
  std::vector<size_t> found;
  const size_t m = needle.size();
  if (m == 0 || m > text.size()) return found;
  for (size_t i = 0; i + m <= text.size() && found.size() < kMaxPositions; ++i) {
    if (text.compare(i, m, needle) != 0) continue;
    if (whole_word && ((i > 0 && !is_boundary(text[i - 1])) || (i + m < text.size() && !is_boundary(text[i + m])))) {
      continue;
    }
    found.push_back(i);
  }
  return found;
}

std::vector<size_t> positions(std::u32string_view folded, const terms::Concept& wanted) {
  if (wanted.word) {
    std::vector<size_t> found = find_all(folded, unicode::code_points(*wanted.word), false);
    if (!found.empty()) return found;
  }
  if (wanted.grams.size() != 1) return {};
  const std::u32string form = unicode::code_points(wanted.grams.front());
  std::vector<size_t> found = find_all(folded, form, wanted.short_word);
  if (!found.empty() || wanted.short_word || form.size() != 2) return found;
  // A two-character word may be split by up to two characters (取り消し for 取消).
  std::vector<size_t> split;
  for (const size_t p : find_all(folded, form.substr(0, 1), false)) {
    for (size_t gap = 1; gap <= 3; ++gap) {
      if (p + gap < folded.size() && folded[p + gap] == form[1]) {
        split.push_back(p);
        break;
      }
    }
  }
  return split;
}

}  // namespace ombrix_memory::search::excerpt
