#include "ombrix_platform/internal/private_folder.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ombrix_platform::internal {

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(folder.string() + ": " + ::strerror(errno));
  }
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(folder.string() + ": " + ::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return std::unexpected(folder.string() + " is not a folder");
  if (info.st_uid != ::geteuid()) return std::unexpected(folder.string() + " belongs to another user");
  if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
    return std::unexpected(folder.string() + ": " + ::strerror(errno));
  }
  return {};
}

}  // namespace ombrix_platform::internal
