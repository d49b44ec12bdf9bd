#include "ombrix_platform/keychain/system_keychain.h"

#include <cstdio>

#include "ombrix_platform/keychain/file_keychain.h"
#include "ombrix_platform/keychain/secret_service_keychain.h"

namespace ombrix_platform::keychain {

std::expected<std::unique_ptr<Keychain>, std::string> open_system_keychain(const app_paths::EnvLookup& env) {
  auto service = SecretServiceKeychain::connect();
  if (service) return std::unique_ptr<Keychain>(std::move(*service));
  auto folder = app_paths::keychain_dir(env);
  if (!folder) return std::unexpected(folder.error());
  const std::string line = "[keychain] " + service.error() + "; secrets are kept in " +
                           (*folder / "secrets.json").string() + " (mode 0600)\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return std::unique_ptr<Keychain>(std::make_unique<FileKeychain>(*folder));
}

}  // namespace ombrix_platform::keychain
