#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_memory/search/terms/concepts.h"

// The piece of a long text where a query matches best: a display excerpt of a
// bounded number of characters, or a quotable passage with its byte range and
// a revision of the whole text. Pure functions; sizes and indices count
// characters (Unicode scalar values), never bytes, except in Passage.
namespace ombrix_memory::search::excerpt {

// Where an excerpt lies, in characters: [start, end).
struct ExcerptSpan {
  size_t start = 0;
  size_t end = 0;
  bool matched = false;  // the query occurs somewhere in the text

  bool operator==(const ExcerptSpan&) const = default;
};

// A quotable slice of an event text. A client that cites it can re-read the
// event from start_byte and tell from `revision` whether the text changed.
struct Passage {
  std::string revision;  // "r1:" and 32 lower-case hex digits of the text's SHA-256
  std::string text;
  int64_t event_id = 0;
  size_t start_byte = 0;  // [start_byte, end_byte) of the event text, on character boundaries
  size_t end_byte = 0;

  bool operator==(const Passage&) const = default;
};

// Most positions find_all reports.
inline constexpr size_t kMaxPositions = 64;

// At most `window_chars` characters of `text` around the best match of
// `query`, trimmed, with "…" on each side where text was cut. Callers pass a
// lead of a third of the window. A window of 0 gives the empty string.
std::string window(std::string_view text, std::string_view query, size_t window_chars, size_t lead_chars);

// The best-matching passage of about 238 characters of `text`, or none when
// the query does not occur in it or the passage is only white space.
std::optional<Passage> passage(int64_t event_id, std::string_view text, std::string_view query);

// The window of `window_chars` characters of `text` that covers the most
// distinct concepts of `query` (then the most matches), starting `lead_chars`
// before its first match; without a match, the first visible text that is not
// on a short line.
ExcerptSpan span(std::u32string_view text, std::string_view query, size_t window_chars, size_t lead_chars);

// The ascending positions at which `wanted` occurs in case-folded `folded`.
std::vector<size_t> positions(std::u32string_view folded, const terms::Concept& wanted);

// Positions (overlapping, ascending, at most kMaxPositions) at which `needle`
// occurs in `text`; with `whole_word`, only between word boundaries, where a
// CJK character counts as a boundary.
std::vector<size_t> find_all(std::u32string_view text, std::u32string_view needle, bool whole_word);

// "r1:" and the first 16 bytes of `digest` in lower-case hex.
std::string revision_tag(std::string_view digest);

}  // namespace ombrix_memory::search::excerpt
