#pragma once

#include <string>
#include <string_view>

namespace ombrix_memory::search::filtering {

// The short label printed beside evidence from `source` ("gmail" -> "mail");
// an unknown source is its own label. Case-sensitive.
std::string evidence_source_label(std::string_view source);

}  // namespace ombrix_memory::search::filtering
