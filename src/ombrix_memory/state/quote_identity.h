#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Exact, cheap rules about the quotes that provenance links carry. Captured
// screens repeat the same words many times (a chat seen in several windows, a
// thread quoted in a reply, a message sent again with other mentions), so the
// memory must tell where a quote stands in its event, whether two quotes are
// one statement, and whether two quotes of one capture have one speaker.
// White space here is the Unicode White_Space set.
namespace ombrix_memory::state {

// The byte offset at which `quote` starts in `source`, or none. The first
// exact occurrence wins; otherwise the quote's words must follow one another
// in the source separated by any non-empty runs of white space, the first word
// possibly ending a longer source word and the last possibly beginning one.
// Case and punctuation must agree. A quote without a word matches nothing.
std::optional<size_t> source_quote_start(std::string_view source, std::string_view quote);

// A quote reduced to its statement: quote markers, repeated white space,
// sentence ends and trailing "@" mentions (with a "cc" before them) removed.
struct QuoteIdentity {
  std::string text;
  std::vector<std::string> mentions;  // lower-cased names, sorted bytewise, no repeats

  friend bool operator==(const QuoteIdentity&, const QuoteIdentity&) = default;
};

QuoteIdentity quote_identity_parts(std::string_view quote);
std::string quote_identity(std::string_view quote);

// The same statement: equal identity texts, and the same mentions unless
// either quote has none.
bool same_quote_identity(std::string_view quote, std::string_view other);

// The speaker label in front of the quote's one unquoted occurrence in a
// capture: the stable tokens of the nearest of the three lines before it (the
// start of its own line first). Empty when there is no label to read or every
// occurrence is on a quoted line; none when the quote does not occur, or
// occurs more than once outside quoted lines.
std::optional<std::string> attribution(std::string_view quote, std::string_view capture);

// Whether two quotes of one capture can have one speaker: both attributable,
// and their labels equal or either of them empty.
bool same_capture_quote(std::string_view quote, std::string_view other, std::string_view capture);

}  // namespace ombrix_memory::state
