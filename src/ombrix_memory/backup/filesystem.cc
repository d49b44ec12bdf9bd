#include "ombrix_memory/backup/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "ombrix_base/try.h"
#include "ombrix_memory/backup/entry_name.h"

namespace ombrix_memory::backup {
namespace {

namespace fs = std::filesystem;

class FilesystemCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "backup_filesystem"; }
  std::string message(int) const override { return "invalid backup directory"; }
  std::error_condition default_error_condition(int) const noexcept override {
    return std::make_error_condition(std::errc::invalid_argument);
  }
};

std::unexpected<std::error_code> os_error(int error = errno) {
  return std::unexpected(std::error_code(error, std::system_category()));
}

// The path as the operating system takes it; one with a NUL byte would name another file.
std::expected<const char*, std::error_code> native(const fs::path& path) {
  if (path.native().find('\0') != std::string::npos) return os_error(EINVAL);
  return path.c_str();
}

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  if (S_ISLNK(mode)) return FileType::Symlink;
  return FileType::Other;
}

// A full flush of what `fd` refers to. The full-sync control, where the
// system has one, also empties the drive's own cache; on Linux fsync does.
std::expected<void, std::error_code> full_sync(int fd) {
  for (;;) {
#ifdef F_FULLFSYNC
    const int flushed = fcntl(fd, F_FULLFSYNC);
#else
    const int flushed = fsync(fd);
#endif
    if (flushed == 0) return {};
    if (errno != EINTR) return os_error();
  }
}

std::expected<void, std::error_code> open_and_sync(const fs::path& path, int flags) {
  const char* name = OMBRIX_TRY(native(path));
  const int fd = ::open(name, flags | O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_error();
  OpenFile file(fd);
  return full_sync(fd);
}

}  // namespace

std::error_code make_error_code(FilesystemErrc error) {
  static const FilesystemCategory category;
  return {static_cast<int>(error), category};
}

OpenFile::~OpenFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::expected<void, std::error_code> RealFilesystem::ensure_private_directory(const fs::path& path) {
  const char* name = OMBRIX_TRY(native(path));
  std::error_code error;
  fs::create_directories(path, error);
  if (error) return std::unexpected(error);
  // Opened without following a link, so the mode is changed on exactly the
  // directory that was checked, even if the path is swapped in between.
  const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOTDIR)
      return std::unexpected(make_error_code(FilesystemErrc::InvalidBackupDirectory));
    return os_error();
  }
  OpenFile directory(fd);
  struct stat status {};
  if (fstat(fd, &status) != 0) return os_error();
  if (!S_ISDIR(status.st_mode)) return std::unexpected(make_error_code(FilesystemErrc::InvalidBackupDirectory));
  if ((status.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) return os_error();
  return {};
}

std::expected<fs::path, std::error_code> RealFilesystem::canonicalize(const fs::path& path) {
  OMBRIX_TRY(native(path));
  std::error_code error;
  fs::path canonical = fs::canonical(path, error);
  if (error) return std::unexpected(error);
  return canonical;
}

std::expected<OpenFile, std::error_code> RealFilesystem::reserve_private_file(const fs::path& path) {
  const char* name = OMBRIX_TRY(native(path));
  const int fd = ::open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return os_error();
  return OpenFile(fd);
}

std::expected<FileMetadata, std::error_code> RealFilesystem::metadata(const fs::path& path) {
  const char* name = OMBRIX_TRY(native(path));
  struct stat status {};
  if (::lstat(name, &status) != 0) return os_error();
  return FileMetadata{.type = type_of(status.st_mode),
                      .permissions = static_cast<uint32_t>(status.st_mode & 07777),
                      .hard_links = static_cast<uint64_t>(status.st_nlink),
                      .size = static_cast<uint64_t>(status.st_size)};
}

std::expected<void, std::error_code> RealFilesystem::sync_file(const fs::path& path) { return open_and_sync(path, 0); }

std::expected<void, std::error_code> RealFilesystem::rename(const fs::path& from, const fs::path& to) {
  const char* source = OMBRIX_TRY(native(from));
  const char* target = OMBRIX_TRY(native(to));
  if (::rename(source, target) != 0) return os_error();
  return {};
}

std::expected<void, std::error_code> RealFilesystem::sync_directory(const fs::path& path) {
  return open_and_sync(path, O_DIRECTORY);
}

std::expected<std::vector<fs::path>, std::error_code> RealFilesystem::entries(const fs::path& path) {
  OMBRIX_TRY(native(path));
  std::error_code error;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    found.push_back(it->path());
  }
  if (error) return std::unexpected(error);
  return found;
}

std::expected<void, std::error_code> RealFilesystem::remove_file(const fs::path& path) {
  const char* name = OMBRIX_TRY(native(path));
  if (::unlink(name) != 0) return os_error();
  return {};
}

std::expected<void, std::error_code> remove_if_present(BackupFilesystem& fs, const fs::path& path) {
  auto removed = fs.remove_file(path);
  if (!removed && !is_not_found(removed.error())) return removed;
  return {};
}

void remove_side_files(BackupFilesystem& fs, const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return;
  const auto name = classify_entry(path);
  if (!name) return;
  const std::string file_name = path.filename().native();
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    (void)fs.remove_file(folder / (file_name + suffix));
    (void)fs.remove_file(folder / (".backup-" + name->key + ".tmp" + suffix));
  }
}

std::expected<std::vector<int64_t>, std::error_code> published_snapshot_times(const fs::path& folder) {
  std::error_code error;
  std::vector<int64_t> times;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const auto name = classify_entry(it->path());
    if (name && name->kind == EntryKind::Final) times.push_back(name->timestamp_ms);
  }
  if (error) {
    if (is_not_found(error)) return std::vector<int64_t>{};
    return std::unexpected(error);
  }
  std::sort(times.begin(), times.end(), std::greater<>());
  return times;
}

}  // namespace ombrix_memory::backup
