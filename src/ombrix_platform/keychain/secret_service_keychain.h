#pragma once

#include <expected>
#include <memory>
#include <mutex>
#include <string>

#include "ombrix_platform/keychain/keychain.h"

namespace ombrix_platform::keychain {

// The keychain of the desktop session: items of the freedesktop Secret Service
// (GNOME Keyring, KWallet), reached through libsecret. libsecret is loaded at
// run time, so a machine without it (a server, a container) still runs the
// programs, with the file keychain instead. Each item carries the attributes
// "service" and "account"; its bytes are stored as given.
class SecretServiceKeychain final : public Keychain {
 public:
  // Loads libsecret and opens a session with the Secret Service; a text saying
  // why when the library is missing or no service answers.
  static std::expected<std::unique_ptr<SecretServiceKeychain>, std::string> connect();
  ~SecretServiceKeychain() override;

  std::expected<Secret, Status> read(std::string_view service, std::string_view account, Prompt prompt) override;
  Status add(std::string_view service, std::string_view account, const Secret& secret) override;
  Status update(std::string_view service, std::string_view account, const Secret& secret) override;
  Status remove(std::string_view service, std::string_view account) override;

  struct Library;

 private:
  SecretServiceKeychain(const Library& library, void* service);

  // kSuccess when the item exists, kItemNotFound when not, else the failure.
  Status find(std::string_view service, std::string_view account);
  Status store(std::string_view service, std::string_view account, const Secret& secret);

  const Library& library_;
  void* service_;
  // libsecret's blocking calls each run a private main loop; one at a time keeps them simple.
  std::mutex mutex_;
};

}  // namespace ombrix_platform::keychain
