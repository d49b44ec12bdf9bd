#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix_core::llm::transport {

// Takes the longest start of `buffer` that ends on a complete UTF-8 character
// and leaves the incomplete tail for the next chunk. Bytes that can never be
// valid are handed out behind the valid text before them, or dropped when they
// lead the buffer. Nothing when no complete character is there.
std::optional<std::string> take_valid_utf8(std::string& buffer);

// `bytes` as text, each maximal invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Whole seconds of a Retry-After value: optional "+", then decimal digits
// that fit in 64 bits, blanks around allowed. A date or a sign alone is none.
std::optional<uint64_t> parse_retry_after(std::string_view value);

}  // namespace ombrix_core::llm::transport
