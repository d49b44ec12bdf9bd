#pragma once

#include <string>
#include <string_view>

namespace ombrix_memory::event_log {

// The de-duplication key of a text: XXH64 (seed 0) of its UTF-8 bytes as 16
// lower-case hexadecimal digits. Summary storage and learning key their texts
// the same way, so the form is fixed.
std::string content_hash(std::string_view text);

}  // namespace ombrix_memory::event_log
