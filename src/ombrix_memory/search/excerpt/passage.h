#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A quotable passage of an event text: the piece where a query matches best,
// with its byte range and a revision of the whole text.
namespace ombrix_memory::search::excerpt {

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

// The best-matching passage of about 238 characters of `text`, or none when
// the query does not occur in it or the passage is only white space.
std::optional<Passage> passage(int64_t event_id, std::string_view text, std::string_view query);

// "r1:" and the first 16 bytes of `digest` in lower-case hex.
std::string revision_tag(std::string_view digest);

}  // namespace ombrix_memory::search::excerpt
