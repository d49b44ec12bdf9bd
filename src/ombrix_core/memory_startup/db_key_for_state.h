#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "ombrix_core/memory_startup/failure.h"
#include "ombrix_core/memory_startup/live_store.h"
#include "ombrix_memory/db_key.h"

namespace ombrix_core::memory_startup {

// The keychain store's answer when no item has the name.
inline constexpr int32_t kItemNotFound = -25300;
// The keychain item that holds the memory's key as 64 hex digits.
inline constexpr std::string_view kMemoryDbKeyItem = "memory-db-key";

// The two operations of the keychain store the memory start-up uses, so that
// this library does not depend on the store's own: reading a secret by name
// (its bytes, or the keychain's status) and storing one (0, or the status).
struct SecretStore {
  std::function<std::expected<std::string, int32_t>(std::string_view name)> get;
  std::function<int32_t(std::string_view name, std::string_view bytes)> set;
};

// The memory's key. A key is made (32 random bytes, stored as hex) only when
// neither a key item nor a store exists: an existing store whose key is gone
// or unreadable is RecoveryRequired, never given a new key. A keychain that
// refuses for any other reason than a missing item is RecoveryRequired with a
// store and KeyUnavailable without one, as is a new key that cannot be stored.
std::expected<ombrix_memory::DbKey, DatabaseStartupFailure> db_key_for_state(const SecretStore& keychain,
                                                                             LiveStore store);

}  // namespace ombrix_core::memory_startup
