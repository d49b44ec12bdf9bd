#include "ombrix_memory/search/excerpt/window.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "ombrix_memory/search/excerpt/characters.h"
#include "ombrix_memory/search/excerpt/positions.h"
#include "ombrix_memory/search/terms/concepts.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::search::excerpt {
namespace {

namespace unicode = ombrix_redact::unicode;

// A line with this many visible characters or fewer (a menu item, a button,
// a timestamp) is weak: matches on it do not pull the excerpt towards it.
constexpr size_t kWeakLineMaxVisible = 12;
constexpr size_t kMaxHitsWeighed = 256;
constexpr std::string_view kEllipsis = "…";

// One flag per character: whether it lies on a weak line.
std::vector<bool> weak_marks(std::u32string_view text) {
  std::vector<bool> weak(text.size(), false);
  size_t line_start = 0;
  while (line_start < text.size()) {
    size_t line_end = text.find(U'\n', line_start);
    if (line_end == std::u32string_view::npos) line_end = text.size();
    const auto line = text.substr(line_start, line_end - line_start);
    const auto visible = std::ranges::count_if(line, [](char32_t c) { return !unicode::is_white_space(c); });
    if (!line.empty() && static_cast<size_t>(visible) <= kWeakLineMaxVisible) {
      std::fill(weak.begin() + static_cast<std::ptrdiff_t>(line_start),
                weak.begin() + static_cast<std::ptrdiff_t>(line_end), true);
    }
    line_start = line_end + 1;
  }
  return weak;
}

struct Hit {
  size_t position;
  size_t concept_index;

  auto operator<=>(const Hit&) const = default;
};

std::vector<Hit> hits_of(std::u32string_view folded, const std::vector<terms::Concept>& concepts) {
  std::vector<Hit> hits;
  for (size_t index = 0; index < concepts.size(); ++index) {
    for (const size_t position : positions(folded, concepts[index])) hits.push_back({position, index});
  }
  std::ranges::sort(hits);
  if (hits.size() > kMaxHitsWeighed) hits.resize(kMaxHitsWeighed);
  return hits;
}

size_t lead_start(size_t anchor, size_t lead) { return anchor > lead ? anchor - lead : 0; }

// The anchor whose window covers the most distinct concepts, then the most
// hits, counting only hits off weak lines; the earliest on a tie.
size_t best_anchor(const std::vector<Hit>& hits, const std::vector<bool>& weak, size_t window_chars, size_t lead) {
  size_t best = hits.front().position;
  std::pair<size_t, size_t> best_score{0, 0};
  bool first = true;
  for (const Hit& anchor : hits) {
    const size_t start = lead_start(anchor.position, lead);
    const size_t end = start + window_chars;
    std::set<size_t> concepts;
    size_t count = 0;
    for (const Hit& hit : hits) {
      if (hit.position < start || hit.position >= end || weak[hit.position]) continue;
      ++count;
      concepts.insert(hit.concept_index);
    }
    const std::pair<size_t, size_t> score{concepts.size(), count};
    if (first || score > best_score) {
      best = anchor.position;
      best_score = score;
      first = false;
    }
  }
  return best;
}

}  // namespace

ExcerptSpan span(std::u32string_view text, std::string_view query, size_t window_chars, size_t lead_chars) {
  const size_t n = text.size();
  const std::u32string folded = fold(text);
  const std::vector<Hit> hits = hits_of(folded, terms::query_concepts(query));
  if (window_chars >= n) return {.start = 0, .end = n, .matched = !hits.empty()};

  const std::vector<bool> weak = weak_marks(text);
  size_t start = 0;
  if (!hits.empty()) {
    start = lead_start(best_anchor(hits, weak, window_chars, lead_chars), lead_chars);
  } else {
    while (start < n && (weak[start] || unicode::is_white_space(text[start]))) ++start;
    if (start == n) start = 0;
  }
  if (start + window_chars > n) start = n - window_chars;
  return {.start = start, .end = start + window_chars, .matched = !hits.empty()};
}

std::string window(std::string_view text, std::string_view query, size_t window_chars, size_t lead_chars) {
  if (window_chars == 0) return {};
  const Characters chars(text);
  const std::u32string& points = chars.code_points;
  const auto slice = [&](size_t from, size_t to) {
    const auto [start, end] = trimmed(points, from, to);
    return text.substr(chars.byte_offsets[start], chars.byte_offsets[end] - chars.byte_offsets[start]);
  };
  if (points.size() <= window_chars) return std::string(slice(0, points.size()));
  const ExcerptSpan cut = span(points, query, window_chars, lead_chars);
  std::string out;
  if (cut.start > 0) out += kEllipsis;
  out += slice(cut.start, cut.end);
  if (cut.end < points.size()) out += kEllipsis;
  return out;
}

}  // namespace ombrix_memory::search::excerpt
