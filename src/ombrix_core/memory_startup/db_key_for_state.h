#pragma once

#include <expected>
#include <functional>
#include <string_view>

#include "ombrix_core/memory_startup/failure.h"
#include "ombrix_core/memory_startup/live_store.h"
#include "ombrix_memory/db_key.h"
#include "ombrix_platform/keychain/keychain.h"
#include "ombrix_platform/keychain/secret.h"

namespace ombrix_core::memory_startup {

// The keychain item that holds the memory's key as 64 hex digits.
inline constexpr std::string_view kMemoryDbKeyItem = "memory-db-key";

// The two operations of the keychain store (`get_generic_secret` and
// `set_generic_secret`) the memory start-up uses; the store itself lives above
// this library. A read answers the secret or the keychain's status
// (kItemNotFound when nothing is stored); a write answers kSuccess or the status.
struct SecretStore {
  std::function<std::expected<ombrix_platform::keychain::Secret, ombrix_platform::keychain::Status>(
      std::string_view name)>
      get;
  std::function<ombrix_platform::keychain::Status(std::string_view name, const ombrix_platform::keychain::Secret&)>
      set;
};

// The memory's key. A key is made (32 random bytes, stored as hex) only when
// neither a key item nor a store exists: an existing store whose key is gone
// or unreadable is RecoveryRequired, never given a new key. A keychain that
// refuses for any other reason than a missing item is RecoveryRequired with a
// store and KeyUnavailable without one, as is a new key that cannot be stored.
std::expected<ombrix_memory::DbKey, DatabaseStartupFailure> db_key_for_state(const SecretStore& keychain,
                                                                             LiveStore store);

}  // namespace ombrix_core::memory_startup
