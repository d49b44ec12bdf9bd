#include "ombrix_memory/state/quote_identity.h"

#include <algorithm>
#include <array>

#include "ombrix_memory/ascii.h"
#include "ombrix_memory/memory_identity/quote_lines.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::state {
namespace {

namespace unicode = ombrix_redact::unicode;

constexpr char32_t kFullWidthAt = 0xFF20;
constexpr size_t kMaxMentionChars = 40;
// How far above a quote a speaker label is looked for, the quote's own line included.
constexpr int kAttributionLines = 3;

bool is_sentence_end(char32_t c) {
  return c == U'.' || c == U'!' || c == U'?' || c == 0xFF01 || c == 0xFF0E || c == 0xFF1F || c == 0x3002;
}

// Whether `words` after the first follow at `pos` of `source`, each after a
// non-empty run of white space.
bool rest_follows(std::string_view source, size_t pos, const std::vector<std::string_view>& words) {
  for (size_t i = 1; i < words.size(); ++i) {
    if (pos >= source.size() || !unicode::is_white_space(unicode::decode_at(source, pos).code_point)) return false;
    pos = unicode::skip_while(source, pos, unicode::is_white_space);
    if (!source.substr(pos).starts_with(words[i])) return false;
    pos += words[i].size();
  }
  return true;
}

// The name of an "@name" mention, when `word` is one.
std::optional<std::string_view> mention_name(std::string_view word) {
  if (word.empty()) return std::nullopt;
  const unicode::Decoded at = unicode::decode_at(word, 0);
  if (at.code_point != U'@' && at.code_point != kFullWidthAt) return std::nullopt;
  const std::string_view name = word.substr(at.length);
  size_t characters = 0;
  for (size_t pos = 0; pos < name.size(); ++characters) {
    const unicode::Decoded c = unicode::decode_at(name, pos);
    if (!unicode::is_alphanumeric(c.code_point) && c.code_point != U'-' && c.code_point != U'.' &&
        c.code_point != U'_') {
      return std::nullopt;
    }
    pos += c.length;
  }
  if (characters == 0 || characters > kMaxMentionChars) return std::nullopt;
  return name;
}

void drop_trailing(std::string& text, bool (*drop)(char32_t)) {
  while (!text.empty()) {
    const unicode::Decoded last = unicode::decode_before(text, text.size());
    if (!drop(last.code_point)) return;
    text.resize(text.size() - last.length);
  }
}

// Every start of `quote` in `capture`, each search resuming one character
// after the previous start, so occurrences may overlap.
std::vector<size_t> occurrences(std::string_view quote, std::string_view capture) {
  std::vector<size_t> found;
  size_t from = 0;
  while (from < capture.size()) {
    const std::optional<size_t> start = source_quote_start(capture.substr(from), quote);
    if (!start) break;
    const size_t at = from + *start;
    found.push_back(at);
    from = at + unicode::decode_at(capture, at).length;
  }
  return found;
}

// The speaker label in the lines that end at `at`: the stable tokens of the
// nearest line that has any.
std::string label_before(std::string_view capture, size_t at) {
  std::string_view head = capture.substr(0, at);
  bool own_line = true;
  for (int used = 0; used < kAttributionLines;) {
    const size_t line_break = head.rfind('\n');
    const std::string_view line = line_break == std::string_view::npos ? head : head.substr(line_break + 1);
    // A quote that starts its line has no part of that line before it to read.
    if (!(own_line && line.empty())) {
      ++used;
      std::string label;
      for (std::string_view token : unicode::split_white_space(line)) {
        if (!memory_identity::attribution_token_is_stable(token)) continue;
        if (!label.empty()) label.push_back(' ');
        label.append(token);
      }
      if (!label.empty()) return label;
    }
    own_line = false;
    if (line_break == std::string_view::npos) break;
    head = head.substr(0, line_break);
  }
  return {};
}

}  // namespace

std::optional<size_t> source_quote_start(std::string_view source, std::string_view quote) {
  const std::vector<std::string_view> words = unicode::split_white_space(quote);
  if (words.empty()) return std::nullopt;
  if (const size_t exact = source.find(quote); exact != std::string_view::npos) return exact;
  const std::string_view first = words.front();
  for (size_t at = source.find(first); at != std::string_view::npos;
       at = source.find(first, at + unicode::decode_at(source, at).length)) {
    if (rest_follows(source, at + first.size(), words)) return at;
  }
  return std::nullopt;
}

QuoteIdentity quote_identity_parts(std::string_view quote) {
  QuoteIdentity identity{unicode::collapse_white_space(memory_identity::strip_quote_markers(quote)), {}};
  std::string& text = identity.text;
  while (true) {
    drop_trailing(text, is_sentence_end);
    drop_trailing(text, unicode::is_white_space);
    const size_t space = text.rfind(' ');
    if (space == std::string::npos) break;
    const std::string_view last_word = std::string_view(text).substr(space + 1);
    if (const std::optional<std::string_view> name = mention_name(last_word)) {
      identity.mentions.push_back(unicode::lower(*name));
      text.resize(space);
      drop_trailing(text, unicode::is_white_space);
      if (text.empty()) break;
    } else if (!identity.mentions.empty() && (ascii_lower(last_word) == "cc" || ascii_lower(last_word) == "cc:")) {
      text.resize(space);
    } else {
      break;
    }
  }
  std::ranges::sort(identity.mentions);
  identity.mentions.erase(std::ranges::unique(identity.mentions).begin(), identity.mentions.end());
  return identity;
}

std::string quote_identity(std::string_view quote) { return quote_identity_parts(quote).text; }

bool same_quote_identity(std::string_view quote, std::string_view other) {
  const QuoteIdentity a = quote_identity_parts(quote);
  const QuoteIdentity b = quote_identity_parts(other);
  return a.text == b.text && (a.mentions.empty() || b.mentions.empty() || a.mentions == b.mentions);
}

std::optional<std::string> attribution(std::string_view quote, std::string_view capture) {
  const std::vector<size_t> found = occurrences(quote, capture);
  if (found.empty()) return std::nullopt;
  std::optional<size_t> unquoted;
  for (size_t at : found) {
    if (memory_identity::on_quoted_line(capture, at)) continue;
    // Said twice outside quotes: the speaker cannot be told.
    if (unquoted) return std::nullopt;
    unquoted = at;
  }
  if (!unquoted) return std::string();
  return label_before(capture, *unquoted);
}

bool same_capture_quote(std::string_view quote, std::string_view other, std::string_view capture) {
  const std::optional<std::string> a = attribution(quote, capture);
  const std::optional<std::string> b = attribution(other, capture);
  if (!a || !b) return false;
  return a->empty() || b->empty() || *a == *b;
}

}  // namespace ombrix_memory::state
