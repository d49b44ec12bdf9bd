#include "ombrix_memory/search/query/anchors.h"

#include <algorithm>

#include "ombrix_memory/search/query/letter_case.h"
#include "ombrix_memory/search/query/words.h"
#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_memory/search/terms/word_lists.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::query {

namespace unicode = ombrix_redact::unicode;

namespace {

bool is_quote(char32_t code_point) { return code_point == U'"' || code_point == U'\u201C' || code_point == U'\u201D'; }

// Any of the three quote marks closes a phrase whichever opened it, because
// people mix straight and curly quotes; an unclosed phrase is dropped.
void push_quoted_phrases(std::vector<QueryAnchor>& anchors, std::string_view query) {
  bool in_quote = false;
  std::string buffer;
  size_t buffered_chars = 0;
  bool too_long = false;
  for (size_t pos = 0; pos < query.size();) {
    const unicode::Decoded c = unicode::decode_at(query, pos);
    const std::string_view bytes = query.substr(pos, c.length);
    pos += c.length;
    if (is_quote(c.code_point)) {
      if (in_quote && !too_long) push_anchor(anchors, buffer, true);
      in_quote = !in_quote;
      buffer.clear();
      buffered_chars = 0;
      too_long = false;
    } else if (in_quote) {
      if (buffered_chars < kMaxAnchorChars) {
        buffer.append(bytes);
        ++buffered_chars;
      } else {
        too_long = true;
      }
    }
  }
}

// Mixed case marks a name: Alice and McKay, or iPhone; a lone capital, an
// all-capitals acronym and a word starting with a digit are not names.
bool is_name_like(std::string_view piece) {
  const size_t chars = terms::char_count(piece);
  if (chars < 2 || chars > kMaxAnchorChars) return false;
  const unicode::Decoded first = unicode::decode_at(piece, 0);
  const bool first_upper = is_uppercase(first.code_point);
  if (!first_upper && !is_lowercase(first.code_point)) return false;
  for (size_t pos = first.length; pos < piece.size();) {
    const unicode::Decoded c = unicode::decode_at(piece, pos);
    pos += c.length;
    if (first_upper ? is_lowercase(c.code_point) : is_uppercase(c.code_point)) return true;
  }
  return false;
}

// Question words and record kinds are capitalised at the start of a question
// without naming anything; "que"/"qué" opens Spanish and French questions.
bool is_skipped_word(std::string_view piece) {
  const std::string lower = terms::lowercase(piece);
  return terms::is_query_stopword(lower) || lower == "que" || lower == "qu\u00e9" || is_source_cue(piece);
}

void push_name_like_words(std::vector<QueryAnchor>& anchors, std::string_view query) {
  for (std::string_view piece : alphanumeric_pieces(query)) {
    if (anchors.size() > 2) return;
    if (is_name_like(piece) && !is_skipped_word(piece)) push_anchor(anchors, piece, false);
  }
}

}  // namespace

void push_anchor(std::vector<QueryAnchor>& anchors, std::string_view text, bool quoted) {
  if (anchors.size() >= kMaxAnchors || terms::char_count(text) > kMaxAnchorChars) return;
  std::string normal = normalize_words(text);
  if (normal.empty()) return;
  if (std::ranges::any_of(anchors, [&](const QueryAnchor& anchor) { return anchor.text == normal; })) return;
  anchors.push_back(QueryAnchor{.text = std::move(normal), .quoted = quoted});
}

std::vector<QueryAnchor> query_anchors(std::string_view query) {
  std::vector<QueryAnchor> anchors;
  push_quoted_phrases(anchors, query);
  push_name_like_words(anchors, query);
  return anchors;
}

}  // namespace ombrix_memory::search::query
