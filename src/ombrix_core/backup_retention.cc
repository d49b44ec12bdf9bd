#include "ombrix_core/backup_retention.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "ombrix_memory/json_fields.h"

namespace ombrix_core::backup_retention {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFileName = "backup.json";
constexpr std::string_view kField = "retention_days";
constexpr std::string_view kSaveFailed = "backup settings save failed";
constexpr std::string_view kRule =
    "Normally one verified snapshot is kept, plus the latest pre-upgrade copy within retention_days. Cleanup runs "
    "at launch, normally every 30 minutes, after new snapshots and retention changes. Inconclusive verification "
    "retains extra young copies and backs off automatic checks up to daily. The newest verified snapshot is kept "
    "past retention while no newer one exists. Invalid upgrade copies are preserved for one retention window from "
    "detection while a fresh verified copy gates startup. Delete everything removes every snapshot.";

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, reporting whether the close (the last chance for a deferred write error) succeeded.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool write_temporary(const fs::path& temporary, std::string_view bytes) {
  Fd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return false;
  return write_all(file.get(), bytes) && ::fsync(file.get()) == 0 && file.close();
}

bool flush_folder(const fs::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.get() >= 0 && ::fsync(dir.get()) == 0;
}

}  // namespace

fs::path resolve_path(const fs::path& backups_dir) {
  if (!backups_dir.has_parent_path() || backups_dir == backups_dir.root_path()) return fs::path(kFileName);
  return backups_dir.parent_path() / kFileName;
}

std::optional<std::string> range_error(uint64_t days) {
  if (days >= kMinDays && days <= kMaxDays) return std::nullopt;
  return fmt::format("expected backup retention days between {} and {}", kMinDays, kMaxDays);
}

uint32_t parse_settings_bytes(std::string_view bytes) {
  const std::array fields{kField};
  auto parsed = ombrix_memory::parse_fielded_json(bytes, fields);
  if (!parsed || parsed->repeated_key || !parsed->value.is_object()) return kDefaultDays;
  auto member = parsed->value.find(kField);
  if (member == parsed->value.end()) return kDefaultDays;
  const std::optional<int64_t> days = ombrix_memory::integer_of(*member);
  if (!days || *days < 0 || *days > std::numeric_limits<uint32_t>::max() || range_error(*days)) return kDefaultDays;
  return static_cast<uint32_t>(*days);
}

uint32_t load(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kDefaultDays;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return kDefaultDays;
  return parse_settings_bytes(bytes);
}

std::expected<void, std::string> save(const fs::path& path, uint32_t days) {
  const fs::path folder = path.parent_path();
  if (folder.empty()) return std::unexpected(std::string("backup settings path has no directory"));
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(std::string(kSaveFailed));

  fs::path temporary = path;
  temporary.replace_extension(fmt::format("json.tmp-{}", ::getpid()));
  const std::string bytes = fmt::format(R"({{"{}":{}}})", kField, days);
  if (!write_temporary(temporary, bytes) || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(std::string(kSaveFailed));
  }
  if (!flush_folder(folder)) return std::unexpected(std::string(kSaveFailed));
  return {};
}

nlohmann::json status_json(uint32_t days, std::optional<std::span<const int64_t>> snapshot_times) {
  nlohmann::json snapshots = nullptr;
  if (snapshot_times) {
    const auto& times = *snapshot_times;
    snapshots = {{"count", times.size()}, {"newest_ms", nullptr}, {"oldest_ms", nullptr}};
    if (!times.empty()) {
      snapshots["newest_ms"] = *std::ranges::max_element(times);
      snapshots["oldest_ms"] = *std::ranges::min_element(times);
    }
  }
  return {{"retention_days", days}, {"min_days", kMinDays},      {"max_days", kMaxDays},
          {"default_days", kDefaultDays}, {"snapshots", snapshots}, {"rule", kRule}};
}

}  // namespace ombrix_core::backup_retention
