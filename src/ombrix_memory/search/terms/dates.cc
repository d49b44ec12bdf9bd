#include "ombrix_memory/search/terms/dates.h"

#include <array>

#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::terms {
namespace {

namespace unicode = ombrix_redact::unicode;
using namespace std::string_view_literals;

// Longer words come before the words they contain (一昨日 before 昨日,
// 先々週 before 先週), so the longer reading wins.
constexpr std::array kDateWords = {
    "一昨日"sv, "おととい"sv, "昨日"sv, "きのう"sv, "今日"sv, "きょう"sv, "本日"sv,
    "今朝"sv,   "先々週"sv,   "先週"sv, "今週"sv,   "来週"sv, "先月"sv,   "今月"sv,
    "来月"sv,   "今年"sv,     "去年"sv, "昨年"sv,   "最近"sv, "この前"sv, "さっき"sv,
};

constexpr std::string_view kPast = "過去";

struct Suffix {
  std::string_view text;
  bool needs_past;  // a bare "7日" is a date, not a span back from now
};
constexpr std::array kSuffixes = {
    Suffix{"日前", false},   Suffix{"週間前", false}, Suffix{"か月前", false},
    Suffix{"ヶ月前", false}, Suffix{"日間", true},    Suffix{"日", true},
};

std::string replace_all(std::string_view text, std::string_view word) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t found = text.find(word); found != std::string_view::npos; found = text.find(word, start)) {
    out.append(text.substr(start, found - start));
    out.push_back(' ');
    start = found + word.size();
  }
  out.append(text.substr(start));
  return out;
}

// The end of a counted date expression starting at `pos`, or 0 when none
// starts there.
size_t counted_date_end(std::string_view text, size_t pos) {
  const bool past = text.substr(pos).starts_with(kPast);
  const size_t numerals = past ? pos + kPast.size() : pos;
  const size_t end = unicode::skip_while(text, numerals, is_numeral);
  if (end == numerals) {
    return 0;
  }
  for (const Suffix& suffix : kSuffixes) {
    if ((past || !suffix.needs_past) && text.substr(end).starts_with(suffix.text)) {
      return end + suffix.text.size();
    }
  }
  return 0;
}

}  // namespace

bool is_numeral(char32_t c) {
  constexpr std::u32string_view kKanjiNumerals = U"一二三四五六七八九十";
  return (c >= U'0' && c <= U'9') || kKanjiNumerals.find(c) != std::u32string_view::npos;
}

std::string strip_japanese_dates(std::string_view text) {
  std::string words_gone(text);
  for (const std::string_view word : kDateWords) {
    words_gone = replace_all(words_gone, word);
  }
  std::string out;
  out.reserve(words_gone.size());
  for (size_t pos = 0; pos < words_gone.size();) {
    if (const size_t end = counted_date_end(words_gone, pos); end != 0) {
      out.push_back(' ');
      pos = end;
      continue;
    }
    // Every later start inside a run of numerals ends where this one did, so
    // none can match either: the run is copied whole, which keeps a long run
    // from being rescanned once per character.
    if (const size_t run_end = unicode::skip_while(words_gone, pos, is_numeral); run_end > pos) {
      out.append(words_gone, pos, run_end - pos);
      pos = run_end;
      continue;
    }
    const size_t length = unicode::decode_at(words_gone, pos).length;
    out.append(words_gone, pos, length);
    pos += length;
  }
  return out;
}

}  // namespace ombrix_memory::search::terms
