#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix_memory::search::query {

// A phrase or name the question is about, which a hit should mention.
struct QueryAnchor {
  std::string text{};   // normalize_words form; never empty
  bool quoted = false;  // typed in quotes, rather than a name-like word

  bool operator==(const QueryAnchor&) const = default;
};

inline constexpr size_t kMaxAnchors = 3;
// Longest anchor, in characters before normalisation.
inline constexpr size_t kMaxAnchorChars = 96;

// Appends `text` as an anchor unless the list is full, the text is longer
// than kMaxAnchorChars, it normalises to nothing, or an anchor with the same
// normal form is already there.
void push_anchor(std::vector<QueryAnchor>& anchors, std::string_view text, bool quoted);

// The anchors of `query` as typed: its quoted phrases first, then name-like
// words (Alice, McKay, iPhone) that are not stopwords or source cues.
std::vector<QueryAnchor> query_anchors(std::string_view query);

}  // namespace ombrix_memory::search::query
