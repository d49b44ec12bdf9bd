#pragma once

#include <filesystem>
#include <string>

namespace ombrix_core::memory_startup {

// The data suffix that isolates a developer's store: OMBRIX_DATA_SUFFIX when
// it is valid UTF-8, trimmed of white space and stripped of every character
// but letters, numbers, "-" and "_". Empty when unset or nothing is left.
std::string data_suffix();

// The folder that holds "memory.db" and the desktop's other files: the
// application-data folder, or its sub-folder "dev-<suffix>" when a data
// suffix is set. The suffix can never name a parent or another folder.
std::filesystem::path memory_data_dir(const std::filesystem::path& app_data_dir);

}  // namespace ombrix_core::memory_startup
