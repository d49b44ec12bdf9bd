#pragma once

#include <string>
#include <string_view>

namespace ombrix_memory::browser_provenance {

// SHA-256 of the bytes, as 64 lower-case hexadecimal digits.
std::string digest(std::string_view bytes);

// True for exactly 64 characters of 0-9 and a-f, the only form a stored digest may take.
bool is_digest_text(std::string_view text);

}  // namespace ombrix_memory::browser_provenance
