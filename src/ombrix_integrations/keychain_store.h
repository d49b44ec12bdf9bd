#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_platform/keychain/keychain.h"

// The one gateway to the keychain. Every secret of the programs (the memory
// database key, the Memory API tokens, connector tokens, the user's model
// keys, ...) is a generic-password item of the service "com.quendrak.ombrix"
// whose account is the secret's name. Items of the earlier service "OMBRIX"
// are read, moved over and deleted. Every secret read or written is kept in a
// process-wide cache, so later reads never touch the keychain again (nor
// prompt); a change made by another process to a cached name is not seen.
//
// All operations block inside the keychain and may be called from any thread.
// A failure is the keychain's status: kItemNotFound (-25300) means nothing is
// stored; any other status means the keychain cannot be used now.
namespace ombrix_integrations::keychain_store {

using ombrix_platform::keychain::Secret;
using ombrix_platform::keychain::Status;
using ombrix_platform::keychain::TrustedApplication;

inline constexpr std::string_view kService = "com.quendrak.ombrix";
inline constexpr std::string_view kLegacyService = "OMBRIX";

inline constexpr std::string_view kMemoryDbKey = "memory-db-key";
inline constexpr std::string_view kMemoryApiTokens = "memory-api-tokens";
inline constexpr std::string_view kQuendrakBatch = "quendrak-batch";

// Chooses the keychain for the rest of the process, and the executable whose
// companions new items trust, and empties the cache. Without a call the
// system keychain (ombrix_platform::keychain::open_system_keychain) is opened
// on first use, for the running executable.
void use_keychain(std::shared_ptr<ombrix_platform::keychain::Keychain> keychain,
                  std::filesystem::path executable);

// The ordinary read: from the cache, else from the keychain with prompts
// allowed (moving a legacy item over), and then cached.
std::expected<Secret, Status> get_generic_secret(std::string_view name);

// From the cache, else the current service and, when it has no such item, the
// legacy one, without prompting when `no_prompt` is set; a legacy value is
// cached but not moved.
std::expected<Secret, Status> read_cached_without_migration(std::string_view name, bool no_prompt);

// Creates or updates the current item, then deletes a legacy item of the
// name, and caches the value. A failed write leaves the legacy item and the
// cache as they were.
Status set_generic_secret(std::string_view name, const Secret& secret);

// Deletes the item under both services: kSuccess when each delete succeeded or
// found nothing, else the current service's failure, else the legacy one's.
// The cache entry goes whatever the result.
Status delete_generic_secret(std::string_view name);

// The batch key: "quendrak-batch" trimmed of white space when it is a plain
// provider key, or decoded when it holds the key's hex encoding (and then
// rewritten in plain form). Nothing when it is absent, unreadable or neither.
std::optional<std::string> get_quendrak_key();

// One item read straight from the keychain: no cache, no migration.
std::expected<Secret, Status> read_from_keychain(std::string_view service, std::string_view name, bool no_prompt);

// Reads the current service, else the legacy one, moving a legacy value over
// (and deleting the legacy item only when the move succeeded). Not cached.
std::expected<Secret, Status> read_and_migrate(std::string_view name);

// Creates or updates the current-service item; a new item trusts the bundle's
// executables where the keychain supports it.
Status write_to_keychain(std::string_view name, const Secret& secret);

// The executables a new item trusts: `executable` itself, then each companion
// ("ombrix-desktop-quiln", "ombrix-mcp", "ombrix-api", "ombrix") present as a
// regular file beside it. Nothing when `executable` is not one of those names.
std::optional<std::vector<TrustedApplication>> bundle_applications(const std::filesystem::path& executable);

// The access list of a new item `name`: described by the service and the name,
// trusting bundle_applications of the chosen executable.
std::optional<ombrix_platform::keychain::AccessList> bundle_access(std::string_view name);

// Makes "memory-db-key" and "memory-api-tokens" readable by every executable
// of the bundle, where they are not already. Run once per start on a thread of
// its own after the memory has opened; failures change nothing.
void ensure_bundle_acls();

}  // namespace ombrix_integrations::keychain_store
