#pragma once

#include <string>
#include <string_view>

namespace ombrix_memory::calendar {

// The text without Unicode white space at either end.
std::string_view trim(std::string_view text);

// ASCII letters lowered, every other byte kept: the folding SQLite's lower() does.
std::string ascii_lower(std::string_view text);

}  // namespace ombrix_memory::calendar
