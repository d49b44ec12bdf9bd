#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The display excerpt of a long text: a window of a bounded number of
// characters around the place where a query matches best. Pure functions;
// sizes and indices count characters (Unicode scalar values), never bytes.
namespace ombrix_memory::search::excerpt {

// Where an excerpt lies, in characters: [start, end).
struct ExcerptSpan {
  size_t start = 0;
  size_t end = 0;
  bool matched = false;  // the query occurs somewhere in the text

  bool operator==(const ExcerptSpan&) const = default;
};

// At most `window_chars` characters of `text` around the best match of
// `query`, trimmed, with "…" on each side where text was cut. Callers pass a
// lead of a third of the window. A window of 0 gives the empty string.
std::string window(std::string_view text, std::string_view query, size_t window_chars, size_t lead_chars);

// The window of `window_chars` characters of `text` that covers the most
// distinct concepts of `query` (then the most matches), starting `lead_chars`
// before its first match; without a match, the first visible text that is not
// on a short line.
ExcerptSpan span(std::u32string_view text, std::string_view query, size_t window_chars, size_t lead_chars);

}  // namespace ombrix_memory::search::excerpt
