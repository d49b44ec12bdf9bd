#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>
#include <vector>

namespace ombrix_memory::backup {

// The file type as read without following a final symbolic link.
enum class FileType : uint8_t { Regular, Directory, Symlink, Other };

struct FileMetadata {
  FileType type = FileType::Other;
  uint32_t permissions = 0;  // the permission bits (mode & 07777)
  uint64_t hard_links = 0;
  uint64_t size = 0;
};

// The one error of the file operations that is not the operating system's:
// the backups folder is not a real directory. Compares equal to
// std::errc::invalid_argument.
enum class FilesystemErrc { InvalidBackupDirectory = 1 };
std::error_code make_error_code(FilesystemErrc error);

// Whether an error of the file operations means the file is not there.
inline bool is_not_found(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// An open file descriptor, closed when this goes.
class OpenFile {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(OpenFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OpenFile& operator=(OpenFile&&) = delete;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile();

  int fd() const { return fd_; }

 private:
  int fd_;
};

// The file operations of the backup code, so that tests can stand in for the
// disk. Paths are absolute; one holding a NUL byte fails with
// std::errc::invalid_argument. Failures are the operating system's errors,
// kind kept: callers treat "not found" specially.
class BackupFilesystem {
 public:
  virtual ~BackupFilesystem() = default;

  // Creates the directory and any missing parents; then, without following a
  // final symbolic link, requires a directory (InvalidBackupDirectory
  // otherwise) and takes away any group or other permission.
  virtual std::expected<void, std::error_code> ensure_private_directory(const std::filesystem::path& path) = 0;
  // The absolute path with every symbolic link resolved.
  virtual std::expected<std::filesystem::path, std::error_code> canonicalize(const std::filesystem::path& path) = 0;
  // Creates a new file, mode 0600, open for reading and writing; anything
  // already at the path, a dangling symbolic link included, makes it fail.
  virtual std::expected<OpenFile, std::error_code> reserve_private_file(const std::filesystem::path& path) = 0;
  // Read without following a final symbolic link.
  virtual std::expected<FileMetadata, std::error_code> metadata(const std::filesystem::path& path) = 0;
  // Flushes the file to stable storage.
  virtual std::expected<void, std::error_code> sync_file(const std::filesystem::path& path) = 0;
  virtual std::expected<void, std::error_code> rename(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) = 0;
  // Flushes the directory, so that renames and removals in it are durable.
  virtual std::expected<void, std::error_code> sync_directory(const std::filesystem::path& path) = 0;
  // The full path of every entry, in the operating system's order; the first
  // error while reading fails the whole listing.
  virtual std::expected<std::vector<std::filesystem::path>, std::error_code> entries(
      const std::filesystem::path& path) = 0;
  virtual std::expected<void, std::error_code> remove_file(const std::filesystem::path& path) = 0;
};

// The local disk. Holds no state.
class RealFilesystem final : public BackupFilesystem {
 public:
  std::expected<void, std::error_code> ensure_private_directory(const std::filesystem::path& path) override;
  std::expected<std::filesystem::path, std::error_code> canonicalize(const std::filesystem::path& path) override;
  std::expected<OpenFile, std::error_code> reserve_private_file(const std::filesystem::path& path) override;
  std::expected<FileMetadata, std::error_code> metadata(const std::filesystem::path& path) override;
  std::expected<void, std::error_code> sync_file(const std::filesystem::path& path) override;
  std::expected<void, std::error_code> rename(const std::filesystem::path& from,
                                              const std::filesystem::path& to) override;
  std::expected<void, std::error_code> sync_directory(const std::filesystem::path& path) override;
  std::expected<std::vector<std::filesystem::path>, std::error_code> entries(
      const std::filesystem::path& path) override;
  std::expected<void, std::error_code> remove_file(const std::filesystem::path& path) override;
};

// remove_file, where a file already gone counts as removed.
std::expected<void, std::error_code> remove_if_present(BackupFilesystem& fs, const std::filesystem::path& path);

// Removes the journal files ("-wal", "-shm", "-journal") the SQL engine may
// have left beside the snapshot `path` and beside its temporary file,
// ignoring every failure. A path whose name is not a backup entry, or that
// has no folder, is left alone.
void remove_side_files(BackupFilesystem& fs, const std::filesystem::path& path);

// The timestamps of the published and set-aside snapshots in `folder`, newest
// first, listed straight from the operating system; none for a missing folder.
std::expected<std::vector<int64_t>, std::error_code> published_snapshot_times(const std::filesystem::path& folder);

}  // namespace ombrix_memory::backup

template <>
struct std::is_error_code_enum<ombrix_memory::backup::FilesystemErrc> : std::true_type {};
