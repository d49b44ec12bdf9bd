#include "ombrix_memory/search/terms/script.h"

#include <cstddef>

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/search/terms/word_lists.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

namespace unicode = ombrix_redact::unicode;

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// At most this many hiragana may join a Han unit as okurigana.
constexpr size_t kMaxOkurigana = 2;

}  // namespace

Script script(char32_t c) {
  // The order matters: the marks and counters inside the kana blocks are
  // decided before the blocks themselves.
  if (in(c, 0x3005, 0x3007)) {
    return Script::Han;
  }
  if (in(c, 0x309D, 0x309E)) {
    return Script::Hiragana;
  }
  if (in(c, 0x30F5, 0x30F6)) {
    return Script::Han;
  }
  if (in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) || in(c, 0x20000, 0x3134F)) {
    return Script::Han;
  }
  if (in(c, 0x3041, 0x3096)) {
    return Script::Hiragana;
  }
  if (in(c, 0x30A1, 0x30FA) || in(c, 0x30FC, 0x30FF) || in(c, 0x31F0, 0x31FF) || in(c, 0xFF66, 0xFF9F)) {
    return Script::Katakana;
  }
  if (in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xAC00, 0xD7A3)) {
    return Script::Hangul;
  }
  return unicode::is_alphanumeric(c) ? Script::Word : Script::Other;
}

std::vector<ScriptRun> segments(std::string_view text) {
  std::vector<ScriptRun> runs;
  for (size_t pos = 0; pos < text.size();) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    const Script kind = script(c.code_point);
    if (runs.empty() || runs.back().script != kind) {
      runs.push_back({kind, {}});
    }
    runs.back().text.append(text.substr(pos, c.length));
    pos += c.length;
  }
  return runs;
}

std::vector<CjkUnit> cjk_units(const std::vector<ScriptRun>& runs) {
  std::vector<CjkUnit> units;
  // The Han unit still open to more Han or okurigana: units.back() while set.
  bool han_open = false;
  for (size_t i = 0; i < runs.size(); ++i) {
    const ScriptRun& run = runs[i];
    switch (run.script) {
      case Script::Han:
        if (han_open) {
          units.back().base += run.text;
          units.back().surface += run.text;
        } else {
          units.push_back({run.text, run.text, false, Script::Han});
          han_open = true;
        }
        break;
      case Script::Hiragana: {
        if (!han_open) {
          units.push_back({run.text, run.text, false, Script::Hiragana});
          break;
        }
        const bool okurigana = char_count(run.text) <= kMaxOkurigana && !is_particle(run.text);
        const bool han_follows = i + 1 < runs.size() && runs[i + 1].script == Script::Han;
        if (okurigana) {
          units.back().surface += run.text;
        }
        if (okurigana && han_follows) {
          units.back().inner_kana = true;
        } else {
          han_open = false;
        }
        break;
      }
      case Script::Katakana:
      case Script::Hangul:
        han_open = false;
        units.push_back({run.text, run.text, false, run.script});
        break;
      case Script::Word:
      case Script::Other:
        han_open = false;
        break;
    }
  }
  return units;
}

}  // namespace ombrix_memory::search::terms
