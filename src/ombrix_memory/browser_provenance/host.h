#pragma once

#include <string_view>

namespace ombrix_memory::browser_provenance {

// True only for a host already in the one form provenance rows store: 1 to 253
// ASCII bytes, dot-separated labels of 1 to 63 bytes made of a-z, 0-9 and "-",
// no label starting or ending with "-". Upper case, a trailing dot or an
// internationalised name in Unicode are not canonical.
bool canonical_host(std::string_view host);

}  // namespace ombrix_memory::browser_provenance
