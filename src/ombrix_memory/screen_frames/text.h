#pragma once

#include <string_view>

namespace ombrix_memory::screen_frames {

// `text` without leading and trailing Unicode white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace ombrix_memory::screen_frames
