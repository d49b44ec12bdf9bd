#include "ombrix_integrations/keychain_store.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "ombrix_platform/keychain/system_keychain.h"
#include "ombrix_platform/process.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_integrations::keychain_store {
namespace {

using ombrix_platform::keychain::AccessList;
using ombrix_platform::keychain::DecryptEntry;
using ombrix_platform::keychain::Keychain;
using ombrix_platform::keychain::kItemNotFound;
using ombrix_platform::keychain::kNotAvailable;
using ombrix_platform::keychain::kSuccess;
using ombrix_platform::keychain::Prompt;

constexpr std::array<std::string_view, 4> kCompanions = {"ombrix-desktop-quiln", "ombrix-mcp", "ombrix-api",
                                                          "ombrix"};
constexpr std::array<std::string_view, 2> kBundleItems = {kMemoryDbKey, kMemoryApiTokens};
// How every provider key of the batch lane begins.
constexpr std::string_view kProviderKeyPrefix = "sk-ant-";

// Stands in when no keychain can be opened at all: everything is unavailable.
class UnavailableKeychain final : public Keychain {
 public:
  std::expected<Secret, Status> read(std::string_view, std::string_view, Prompt) override {
    return std::unexpected(kNotAvailable);
  }
  Status add(std::string_view, std::string_view, const Secret&) override { return kNotAvailable; }
  Status update(std::string_view, std::string_view, const Secret&) override { return kNotAvailable; }
  Status remove(std::string_view, std::string_view) override { return kNotAvailable; }
};

void log_line(const std::string& text) {
  const std::string line = text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

struct Backend {
  std::shared_ptr<Keychain> keychain;
  std::filesystem::path executable;
};

std::mutex backend_mutex;
std::optional<Backend> backend;

// The cache lock is held only for a lookup, an insert or a removal, never across a keychain call.
std::mutex cache_mutex;
std::map<std::string, Secret, std::less<>> cache;

Backend current_backend() {
  std::lock_guard lock(backend_mutex);
  if (!backend) {
    auto opened = ombrix_platform::keychain::open_system_keychain();
    std::shared_ptr<Keychain> keychain;
    if (opened) {
      keychain = std::move(*opened);
    } else {
      log_line("[keychain] no keychain can be opened: " + opened.error());
      keychain = std::make_shared<UnavailableKeychain>();
    }
    backend = Backend{std::move(keychain), ombrix_platform::process::running_executable()};
  }
  return *backend;
}

// Shared, so that a keychain replaced by use_keychain lives on until the calls that hold it end.
std::shared_ptr<Keychain> keychain() { return current_backend().keychain; }

std::optional<Secret> cached(std::string_view name) {
  std::lock_guard lock(cache_mutex);
  auto found = cache.find(name);
  if (found == cache.end()) return std::nullopt;
  return found->second;
}

void warm_cache(std::string_view name, const Secret& secret) {
  std::lock_guard lock(cache_mutex);
  cache.insert_or_assign(std::string(name), secret);
}

Prompt prompt_for(bool no_prompt) { return no_prompt ? Prompt::kForbidden : Prompt::kAllowed; }

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// The key inside the stored text: the text itself when it is a provider key,
// else the key its hex encoding holds; nothing for anything else.
std::optional<std::string> key_of(std::string_view stored) {
  if (stored.starts_with(kProviderKeyPrefix)) return std::string(stored);
  if (stored.size() % 2 != 0 || stored.size() < 40) return std::nullopt;
  for (char c : stored) {
    if (!is_hex_digit(c)) return std::nullopt;
  }
  std::string decoded;
  for (size_t i = 0; i < stored.size(); i += 2) {
    decoded.push_back(static_cast<char>(hex_value(stored[i]) << 4 | hex_value(stored[i + 1])));
  }
  if (!ombrix_redact::unicode::is_valid_utf8(decoded)) return std::nullopt;
  std::string_view key = ombrix_redact::unicode::trim_white_space(decoded);
  if (key.size() < kProviderKeyPrefix.size() || !key.starts_with(kProviderKeyPrefix)) return std::nullopt;
  return std::string(key);
}

// Whether one decrypt entry lets every bundle executable read the item.
bool covers(const DecryptEntry& entry, const std::vector<TrustedApplication>& bundle) {
  if (!entry.applications) return true;
  for (const TrustedApplication& application : bundle) {
    if (std::find(entry.applications->begin(), entry.applications->end(), application) ==
        entry.applications->end()) {
      return false;
    }
  }
  return true;
}

void ensure_bundle_acl(std::string_view name) {
  const auto bundle = bundle_applications(current_backend().executable);
  if (!bundle) return;
  auto entries = keychain()->decrypt_access(kService, name);
  if (!entries || entries->empty()) return;
  for (const DecryptEntry& entry : *entries) {
    if (covers(entry, *bundle)) {
      log_line("[keychain] bundle ACL already configured for " + std::string(name) + "; left unchanged");
      return;
    }
  }
  const auto access = bundle_access(name);
  if (!access) return;
  if (!keychain()->read(kService, name, Prompt::kForbidden)) return;
  const Status status = keychain()->update_access(kService, name, *access);
  if (status == kSuccess) {
    log_line("[keychain] re-ACLed " + std::string(name) + " for the app bundle");
  } else {
    log_line("[keychain] could not re-ACL " + std::string(name) + " (status " + std::to_string(status) +
             "); left unchanged");
  }
}

}  // namespace

void use_keychain(std::shared_ptr<Keychain> chosen, std::filesystem::path executable) {
  {
    std::lock_guard lock(backend_mutex);
    backend = Backend{std::move(chosen), std::move(executable)};
  }
  std::lock_guard lock(cache_mutex);
  cache.clear();
}

std::expected<Secret, Status> read_from_keychain(std::string_view service, std::string_view name, bool no_prompt) {
  return keychain()->read(service, name, prompt_for(no_prompt));
}

std::expected<Secret, Status> read_and_migrate(std::string_view name) {
  auto current = keychain()->read(kService, name, Prompt::kAllowed);
  if (current || current.error() != kItemNotFound) return current;
  auto legacy = keychain()->read(kLegacyService, name, Prompt::kAllowed);
  if (!legacy) return legacy;
  if (write_to_keychain(name, *legacy) == kSuccess) keychain()->remove(kLegacyService, name);
  return legacy;
}

std::expected<Secret, Status> get_generic_secret(std::string_view name) {
  if (auto hit = cached(name)) return std::move(*hit);
  auto secret = read_and_migrate(name);
  if (secret) warm_cache(name, *secret);
  return secret;
}

std::expected<Secret, Status> read_cached_without_migration(std::string_view name, bool no_prompt) {
  if (auto hit = cached(name)) return std::move(*hit);
  auto secret = keychain()->read(kService, name, prompt_for(no_prompt));
  if (!secret && secret.error() == kItemNotFound) secret = keychain()->read(kLegacyService, name, prompt_for(no_prompt));
  if (secret) warm_cache(name, *secret);
  return secret;
}

Status write_to_keychain(std::string_view name, const Secret& secret) {
  if (keychain()->read(kService, name, Prompt::kAllowed)) return keychain()->update(kService, name, secret);
  if (const auto access = bundle_access(name)) {
    if (keychain()->add_with_access(kService, name, secret, *access) == kSuccess) return kSuccess;
  }
  return keychain()->add(kService, name, secret);
}

Status set_generic_secret(std::string_view name, const Secret& secret) {
  // The legacy item goes only once the new value is stored: a failed write
  // must not leave the name with no value at all.
  if (Status status = write_to_keychain(name, secret); status != kSuccess) return status;
  keychain()->remove(kLegacyService, name);
  warm_cache(name, secret);
  return kSuccess;
}

Status delete_generic_secret(std::string_view name) {
  const Status current = keychain()->remove(kService, name);
  const Status legacy = keychain()->remove(kLegacyService, name);
  {
    std::lock_guard lock(cache_mutex);
    if (auto found = cache.find(name); found != cache.end()) cache.erase(found);
  }
  const auto failed = [](Status status) { return status != kSuccess && status != kItemNotFound; };
  if (failed(current)) return current;
  if (failed(legacy)) return legacy;
  return kSuccess;
}

std::optional<std::string> get_quendrak_key() {
  auto secret = get_generic_secret(kQuendrakBatch);
  if (!secret || !ombrix_redact::unicode::is_valid_utf8(secret->view())) return std::nullopt;
  const std::string_view stored = ombrix_redact::unicode::trim_white_space(secret->view());
  if (stored.size() <= 6) return std::nullopt;
  std::optional<std::string> key = key_of(stored);
  if (!key) return std::nullopt;
  if (*key != stored) {
    const Status status = set_generic_secret(kQuendrakBatch, Secret(*key));
    if (status == kSuccess) {
      log_line("[keychain] normalized hex-encoded " + std::string(kQuendrakBatch) + " to plain text");
    } else {
      log_line("[keychain] could not rewrite normalized " + std::string(kQuendrakBatch) + ": " +
               ombrix_platform::keychain::describe_status(status));
    }
  }
  return key;
}

std::optional<std::vector<TrustedApplication>> bundle_applications(const std::filesystem::path& executable) {
  const std::string own_name = executable.filename().string();
  if (!ombrix_redact::unicode::is_valid_utf8(own_name) ||
      std::find(kCompanions.begin(), kCompanions.end(), own_name) == kCompanions.end()) {
    return std::nullopt;
  }
  const std::filesystem::path folder = executable.parent_path();
  if (folder.empty()) return std::nullopt;
  std::vector<TrustedApplication> applications{TrustedApplication{executable.string()}};
  for (std::string_view companion : kCompanions) {
    if (companion == own_name) continue;
    const std::filesystem::path path = folder / companion;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    if (!ombrix_redact::unicode::is_valid_utf8(path.string())) return std::nullopt;
    applications.push_back(TrustedApplication{path.string()});
  }
  return applications;
}

std::optional<AccessList> bundle_access(std::string_view name) {
  auto applications = bundle_applications(current_backend().executable);
  if (!applications) return std::nullopt;
  return AccessList{std::string(kService) + " " + std::string(name), std::move(*applications)};
}

void ensure_bundle_acls() {
  for (std::string_view name : kBundleItems) ensure_bundle_acl(name);
}

}  // namespace ombrix_integrations::keychain_store
