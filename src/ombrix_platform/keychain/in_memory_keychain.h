#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombrix_platform/keychain/keychain.h"

namespace ombrix_platform::keychain {

// A keychain in memory for tests and the headless programs, with
// per-application access lists as the desktop's keychain keeps them. Any
// operation can be scripted to fail with a status, and every call is counted.
// Safe to share between threads.
class InMemoryKeychain final : public Keychain {
 public:
  enum class Operation { kRead, kAdd, kUpdate, kRemove, kAddWithAccess, kDecryptAccess, kUpdateAccess };

  struct Read {
    std::string service;
    std::string account;
    Prompt prompt;
  };

  // Puts an item in place as if an earlier run had written it. An item put
  // without entries trusts only the program that created it.
  void put(std::string_view service, std::string_view account, std::string_view bytes,
           std::vector<DecryptEntry> entries = {DecryptEntry{std::vector<TrustedApplication>{}}});
  std::optional<Secret> item(std::string_view service, std::string_view account) const;
  std::vector<DecryptEntry> entries(std::string_view service, std::string_view account) const;

  // From now on, every call of `operation` fails with `status` (kSuccess: works again).
  void fail(Operation operation, Status status);
  int calls(Operation operation) const;
  std::vector<Read> reads() const;

  std::expected<Secret, Status> read(std::string_view service, std::string_view account, Prompt prompt) override;
  Status add(std::string_view service, std::string_view account, const Secret& secret) override;
  Status update(std::string_view service, std::string_view account, const Secret& secret) override;
  Status remove(std::string_view service, std::string_view account) override;
  Status add_with_access(std::string_view service, std::string_view account, const Secret& secret,
                         const AccessList& access) override;
  std::expected<std::vector<DecryptEntry>, Status> decrypt_access(std::string_view service,
                                                                  std::string_view account) override;
  Status update_access(std::string_view service, std::string_view account, const AccessList& access) override;

 private:
  using Key = std::pair<std::string, std::string>;
  struct Item {
    Secret secret;
    std::vector<DecryptEntry> entries;
  };

  // Counts the call and answers its scripted failure, kSuccess when none.
  Status begin(Operation operation);
  Status insert(std::string_view service, std::string_view account, const Secret& secret,
                std::vector<DecryptEntry> entries);

  mutable std::mutex mutex_;
  std::map<Key, Item> items_;
  std::map<Operation, Status> failures_;
  std::map<Operation, int> calls_;
  std::vector<Read> reads_;
};

}  // namespace ombrix_platform::keychain
