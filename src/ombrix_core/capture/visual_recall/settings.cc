#include "ombrix_core/capture/visual_recall/settings.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "ombrix_memory/json_fields.h"

namespace ombrix_core::capture::visual_recall {

namespace {

using nlohmann::json;

constexpr uint32_t kDefaultDays = 3;
constexpr uint32_t kMaxDays = 3'650;

std::filesystem::path lock_path(const std::filesystem::path& settings_path) {
  std::string name = settings_path.filename().string();
  if (name.empty() || name == "." || name == "..") name = "visual_recall.json";
  return settings_path.parent_path() / ("." + name + ".lock");
}

std::optional<uint32_t> unsigned_days(const json& value) {
  const std::optional<int64_t> number = ombrix_memory::integer_of(value);
  if (!number || *number < 0 || *number > static_cast<int64_t>(UINT32_MAX)) return std::nullopt;
  return static_cast<uint32_t>(*number);
}

// The "retention" value: null, {"days": N} or [N]. Nothing for a shape that is not one of them.
std::optional<std::optional<uint32_t>> retention_days(const json& value) {
  if (value.is_null()) return std::optional<uint32_t>{};
  if (value.is_object()) {
    const auto days = value.find("days");
    if (days == value.end()) return std::nullopt;
    if (auto n = unsigned_days(*days)) return std::optional<uint32_t>{n};
    return std::nullopt;
  }
  if (value.is_array() && value.size() == 1) {
    if (auto n = unsigned_days(value[0])) return std::optional<uint32_t>{n};
  }
  return std::nullopt;
}

std::optional<Settings> parse(std::string_view text) {
  static constexpr std::array<std::string_view, 3> kFields{"enabled", "retention", "retention_days"};
  auto parsed = ombrix_memory::parse_fielded_json(text, kFields);
  if (!parsed || parsed->repeated_key) return std::nullopt;
  const json& doc = parsed->value;
  // The object, or the same three values given in order as an array.
  const json* enabled = nullptr;
  const json* retention = nullptr;
  const json* flat_days = nullptr;
  if (doc.is_object()) {
    if (auto it = doc.find("enabled"); it != doc.end()) enabled = &*it;
    if (auto it = doc.find("retention"); it != doc.end()) retention = &*it;
    if (auto it = doc.find("retention_days"); it != doc.end()) flat_days = &*it;
  } else if (doc.is_array() && doc.size() <= 3) {
    if (doc.size() > 0) enabled = &doc[0];
    if (doc.size() > 1) retention = &doc[1];
    if (doc.size() > 2) flat_days = &doc[2];
  } else {
    return std::nullopt;
  }
  Settings settings;
  if (enabled) {
    if (!enabled->is_boolean()) return std::nullopt;
    settings.enabled = enabled->get<bool>();
  }
  std::optional<uint32_t> days;
  if (retention) {
    auto nested = retention_days(*retention);
    if (!nested) return std::nullopt;
    days = *nested;
  }
  if (flat_days) {
    auto flat = unsigned_days(*flat_days);
    if (!flat) return std::nullopt;
    if (!days) days = flat;
  }
  settings.retention_days = days.value_or(kDefaultDays);
  if (settings.retention_days < 1 || settings.retention_days > kMaxDays) settings.retention_days = kDefaultDays;
  return settings;
}

}  // namespace

daemon::db::Guarded<std::monostate>& settings_write_lock() {
  static daemon::db::Guarded<std::monostate> lock;
  return lock;
}

std::expected<SettingsFileLock, std::string> SettingsFileLock::acquire(const std::filesystem::path& settings_path) {
  const std::filesystem::path path = lock_path(settings_path);
  if (path.has_parent_path()) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return std::unexpected("create visual_recall settings directory: " + error.message());
  }
  const std::string native = path.string();
  if (native.find('\0') != std::string::npos) {
    return std::unexpected(std::string("open visual_recall settings lock: path holds a NUL byte"));
  }
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected("open visual_recall settings lock: " + std::string(std::strerror(errno)));
  int locked = 0;
  do {
    locked = ::flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    return std::unexpected("lock visual_recall settings: " + reason);
  }
  return SettingsFileLock(fd);
}

SettingsFileLock::~SettingsFileLock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
}

Settings load_settings(const std::filesystem::path& settings_path) {
  std::error_code error;
  if (!std::filesystem::exists(settings_path, error) && !error) return Settings{};
  std::ifstream file(settings_path, std::ios::binary);
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) return Settings{kDefaultDays, false};
  return parse(text.view()).value_or(Settings{kDefaultDays, false});
}

}  // namespace ombrix_core::capture::visual_recall
