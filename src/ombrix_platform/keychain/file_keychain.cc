#include "ombrix_platform/keychain/file_keychain.h"

#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "ombrix_platform/internal/private_folder.h"
#include "ombrix_platform/internal/unique_fd.h"

namespace ombrix_platform::keychain {
namespace {

constexpr const char* kFileName = "secrets.json";
constexpr const char* kTemporaryName = "secrets.json.tmp";
constexpr const char* kLockName = "secrets.lock";
constexpr int kFormat = 1;

using internal::UniqueFd;
using Items = std::map<std::pair<std::string, std::string>, Secret>;

// Text that held secret bytes, zeroed when it goes out of scope.
struct WipedText {
  std::string text;
  ~WipedText() { explicit_bzero(text.data(), text.size()); }
};

Status prepare_folder(const std::filesystem::path& folder) {
  return internal::ensure_private_folder(folder) ? kSuccess : kIoError;
}

// Holds the keychain's lock file locked, shared or exclusive.
std::expected<UniqueFd, Status> take_lock(const std::filesystem::path& folder, int operation) {
  UniqueFd fd(::open((folder / kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return std::unexpected(kIoError);
  while (::flock(fd.get(), operation) != 0) {
    if (errno != EINTR) return std::unexpected(kIoError);
  }
  return fd;
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char byte : bytes) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 0x0F]);
  }
  return hex;
}

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  return -1;
}

std::optional<Secret> from_hex(const std::string& hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  WipedText bytes;
  bytes.text.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = hex_value(hex[i]);
    int low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.text.push_back(static_cast<char>(high << 4 | low));
  }
  return Secret(bytes.text);
}

std::expected<Items, Status> parse(const std::string& text) {
  nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!document.is_object() || document.value("format", 0) != kFormat || !document.contains("items") ||
      !document["items"].is_array()) {
    return std::unexpected(kDecode);
  }
  Items items;
  for (const nlohmann::json& entry : document["items"]) {
    if (!entry.is_object()) return std::unexpected(kDecode);
    auto service = entry.find("service");
    auto account = entry.find("account");
    auto secret = entry.find("secret");
    if (service == entry.end() || account == entry.end() || secret == entry.end() || !service->is_string() ||
        !account->is_string() || !secret->is_string()) {
      return std::unexpected(kDecode);
    }
    std::optional<Secret> bytes = from_hex(secret->get_ref<const std::string&>());
    if (!bytes) return std::unexpected(kDecode);
    if (!items.try_emplace({*service, *account}, std::move(*bytes)).second) return std::unexpected(kDecode);
  }
  return items;
}

// The items of the file; none when it does not exist yet. Called under the lock.
std::expected<Items, Status> load(const std::filesystem::path& folder) {
  UniqueFd fd(::open((folder / kFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) {
    if (errno == ENOENT) return Items{};
    return std::unexpected(kIoError);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    return std::unexpected(kIoError);
  }
  if ((info.st_mode & 0077) != 0 && ::fchmod(fd.get(), 0600) != 0) return std::unexpected(kIoError);
  WipedText content;
  char buffer[4096];
  for (;;) {
    ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      explicit_bzero(buffer, sizeof buffer);
      return std::unexpected(kIoError);
    }
    if (count == 0) break;
    content.text.append(buffer, static_cast<size_t>(count));
  }
  explicit_bzero(buffer, sizeof buffer);
  return parse(content.text);
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = ::write(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return kIoError;
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return kSuccess;
}

// Replaces the file with `items`: written beside it, synced, renamed over it,
// and the rename synced. Called under the exclusive lock.
Status save(const std::filesystem::path& folder, const Items& items) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [name, secret] : items) {
    list.push_back({{"service", name.first}, {"account", name.second}, {"secret", to_hex(secret.view())}});
  }
  WipedText content{nlohmann::json{{"format", kFormat}, {"items", std::move(list)}}.dump(2) + "\n"};

  const std::filesystem::path temporary = folder / kTemporaryName;
  {
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return kIoError;
    if (::fchmod(fd.get(), 0600) != 0 || write_all(fd.get(), content.text) != kSuccess || ::fsync(fd.get()) != 0) {
      ::unlink(temporary.c_str());
      return kIoError;
    }
  }
  if (::rename(temporary.c_str(), (folder / kFileName).c_str()) != 0) {
    ::unlink(temporary.c_str());
    return kIoError;
  }
  UniqueFd directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid() || ::fsync(directory.get()) != 0) return kIoError;
  return kSuccess;
}

// Runs `change` on the items under the exclusive lock and saves them when it succeeds.
template <class Change>
Status modify(const std::filesystem::path& folder, Change change) {
  if (Status prepared = prepare_folder(folder); prepared != kSuccess) return prepared;
  auto lock = take_lock(folder, LOCK_EX);
  if (!lock) return lock.error();
  auto items = load(folder);
  if (!items) return items.error();
  if (Status changed = change(*items); changed != kSuccess) return changed;
  return save(folder, *items);
}

}  // namespace

FileKeychain::FileKeychain(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::expected<Secret, Status> FileKeychain::read(std::string_view service, std::string_view account, Prompt) {
  std::error_code error;
  if (std::filesystem::symlink_status(folder_ / kFileName, error).type() == std::filesystem::file_type::not_found) {
    return std::unexpected(kItemNotFound);
  }
  if (Status prepared = prepare_folder(folder_); prepared != kSuccess) return std::unexpected(prepared);
  auto lock = take_lock(folder_, LOCK_SH);
  if (!lock) return std::unexpected(lock.error());
  auto items = load(folder_);
  if (!items) return std::unexpected(items.error());
  auto found = items->find({std::string(service), std::string(account)});
  if (found == items->end()) return std::unexpected(kItemNotFound);
  return std::move(found->second);
}

Status FileKeychain::add(std::string_view service, std::string_view account, const Secret& secret) {
  return modify(folder_, [&](Items& items) {
    return items.try_emplace({std::string(service), std::string(account)}, secret).second ? kSuccess
                                                                                          : kDuplicateItem;
  });
}

Status FileKeychain::update(std::string_view service, std::string_view account, const Secret& secret) {
  return modify(folder_, [&](Items& items) {
    auto found = items.find({std::string(service), std::string(account)});
    if (found == items.end()) return kItemNotFound;
    found->second = secret;
    return kSuccess;
  });
}

Status FileKeychain::remove(std::string_view service, std::string_view account) {
  return modify(folder_, [&](Items& items) {
    return items.erase({std::string(service), std::string(account)}) == 1 ? kSuccess : kItemNotFound;
  });
}

}  // namespace ombrix_platform::keychain
