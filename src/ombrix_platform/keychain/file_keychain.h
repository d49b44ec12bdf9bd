#pragma once

#include <filesystem>

#include "ombrix_platform/keychain/keychain.h"

namespace ombrix_platform::keychain {

// The keychain where no Secret Service answers: one file "secrets.json"
// (mode 0600) in a folder of its own (mode 0700), outside the data folder it
// protects. Every change rewrites the whole file atomically (a temporary file,
// fsync, rename, fsync of the folder) under an exclusive lock on
// "secrets.lock", so several programs and threads can write at once; readers
// take the lock shared. A file that cannot be read as a keychain is an error
// (kDecode) for every operation and is never overwritten: the secrets in it
// may still be recovered by hand. Looser modes on the folder or the file are
// tightened; a folder or file owned by another user, or a link, is refused.
class FileKeychain final : public Keychain {
 public:
  explicit FileKeychain(std::filesystem::path folder);

  const std::filesystem::path& folder() const { return folder_; }

  std::expected<Secret, Status> read(std::string_view service, std::string_view account, Prompt prompt) override;
  Status add(std::string_view service, std::string_view account, const Secret& secret) override;
  Status update(std::string_view service, std::string_view account, const Secret& secret) override;
  Status remove(std::string_view service, std::string_view account) override;

 private:
  std::filesystem::path folder_;
};

}  // namespace ombrix_platform::keychain
