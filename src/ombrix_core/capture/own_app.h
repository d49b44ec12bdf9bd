#pragma once

#include <string_view>

// Whether a window belongs to this program, whose own screens are never captured.
namespace ombrix_core::capture::own_app {

// Compared without regard to ASCII case: the release and development
// identifiers and every identifier that continues them after a dot, the
// program's short names as identifier or process name, and a window that
// names neither.
bool is_own_app(std::string_view bundle_id, std::string_view process_name);

}  // namespace ombrix_core::capture::own_app
