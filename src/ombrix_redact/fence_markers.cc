#include "ombrix_redact/fence_markers.h"

#include "ombrix_redact/hidden.h"
#include "ombrix_redact/internal/ascii.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_redact::fence {
namespace {

constexpr size_t kMinBrackets = 3;
constexpr std::string_view kEndWord = "END";
constexpr std::string_view kContextWord = "CONTEXT";
// U+FF1C, the full-width "<", in UTF-8.
constexpr std::string_view kFullwidthOpen = "\xEF\xBC\x9C";

// The next "<" or full-width "<" at or after `pos`, or text.size().
size_t find_open_bracket(std::string_view text, size_t pos) {
  while (true) {
    pos = text.find_first_of("<\xEF", pos);
    if (pos == std::string_view::npos) {
      return text.size();
    }
    if (text[pos] == '<' || text.substr(pos).starts_with(kFullwidthOpen)) {
      return pos;
    }
    ++pos;
  }
}

}  // namespace

bool is_gap(char32_t code_point) {
  return code_point == U'-' || code_point == U'/' || code_point == U'_' || hidden::is_hidden(code_point) ||
         unicode::is_white_space(code_point);
}

size_t skip_gaps(std::string_view text, size_t pos) { return unicode::skip_while(text, pos, is_gap); }

BracketRun bracket_run(std::string_view text, size_t pos, char bracket) {
  BracketRun run{0, pos};
  while (pos < text.size()) {
    const unicode::Decoded c = unicode::decode_at(text, pos);
    pos += c.length;
    if (unicode::fold_fullwidth(c.code_point) == static_cast<char32_t>(bracket)) {
      ++run.count;
      run.end = pos;
    } else if (!is_gap(c.code_point)) {
      break;
    }
  }
  return run;
}

WordMatch word_at(std::string_view text, size_t pos, std::string_view upper_word) {
  size_t at = pos;
  for (size_t i = 0; i < upper_word.size(); ++i) {
    if (i > 0) {
      at = unicode::skip_while(text, at, hidden::is_hidden);
    }
    if (at == text.size()) {
      return {false, pos};
    }
    const unicode::Decoded c = unicode::decode_at(text, at);
    const char32_t folded = unicode::fold_fullwidth(c.code_point);
    const bool is_letter = folded < 0x80 && internal::is_ascii_alpha(static_cast<char>(folded));
    if (!is_letter || internal::ascii_upper(static_cast<char>(folded)) != upper_word[i]) {
      return {false, pos};
    }
    at += c.length;
  }
  return {true, at};
}

// Why this is linear: an attempt begins at a "<" and reads forward over its
// bracket run, gaps, the words and a ">" run; only the character where it stops
// can be a "<". After a failed attempt the search resumes after the whole "<"
// run, never inside it, so a run of brackets is read by one attempt rather than
// once per bracket, and the next attempt starts no earlier than the character
// where this one stopped. Each byte is thus read a bounded number of times.
std::optional<ByteRange> next_marker(std::string_view text, size_t start) {
  size_t pos = find_open_bracket(text, start);
  while (pos < text.size()) {
    const BracketRun open = bracket_run(text, pos, '<');
    if (open.count >= kMinBrackets) {
      size_t at = skip_gaps(text, open.end);
      if (const WordMatch end_word = word_at(text, at, kEndWord); end_word.matched) {
        at = skip_gaps(text, end_word.end);
      }
      const WordMatch context = word_at(text, at, kContextWord);
      if (context.matched) {
        const BracketRun close = bracket_run(text, context.end, '>');
        if (close.count >= kMinBrackets) {
          return ByteRange{pos, close.end};
        }
      }
    }
    pos = find_open_bracket(text, open.end);
  }
  return std::nullopt;
}

}  // namespace ombrix_redact::fence
