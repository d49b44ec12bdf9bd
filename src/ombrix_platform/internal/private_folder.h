#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ombrix_platform::internal {

// Creates `folder` (and its missing parents) when needed and makes sure it is
// a directory of this user, not a link, with mode 0700 (a looser mode is
// tightened). A text saying what is wrong otherwise.
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder);

}  // namespace ombrix_platform::internal
