#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix_memory::search::terms {

// The class of one character, for splitting text into runs of one script.
enum class Script : uint8_t {
  Word = 0,      // any other alphanumeric character: Latin, Cyrillic, Greek, digits...
  Han = 1,       // including 々 〆 〇 and the counters ヵ ヶ
  Hiragana = 2,  // including the iteration marks ゝ ゞ
  Katakana = 3,  // including the long-vowel mark ー and half-width katakana
  Hangul = 4,
  Other = 5,  // not alphanumeric: spaces, punctuation, symbols, invalid bytes
};

Script script(char32_t code_point);

// A maximal run of consecutive characters of one class.
struct ScriptRun {
  Script script;
  std::string text;

  bool operator==(const ScriptRun&) const = default;
};

// The runs of `text` in order; their texts concatenate back to `text`, Other
// runs included.
std::vector<ScriptRun> segments(std::string_view text);

// A stretch of CJK text that yields grams and concepts.
struct CjkUnit {
  std::string base;     // Han units: their Han characters only; others: the run
  std::string surface;  // as written, with the hiragana joined to a Han unit
  bool inner_kana;      // hiragana was joined between two Han runs (取り消し)
  Script script;        // Han, Hiragana, Katakana or Hangul

  bool operator==(const CjkUnit&) const = default;
};

// The CJK units of `runs`, in order. Short okurigana (one or two hiragana that
// are not a particle) joins the Han run before it; a Han run after inner
// okurigana continues the same unit; other hiragana after Han is dropped, and
// hiragana with no Han before it is a unit of its own. Katakana and Hangul runs
// are units of their own; Word and Other runs end any open unit.
std::vector<CjkUnit> cjk_units(const std::vector<ScriptRun>& runs);

}  // namespace ombrix_memory::search::terms
