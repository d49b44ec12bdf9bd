#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombrix_platform/keychain/secret.h"

// The operating system's store of secrets: generic-password items, each named
// by a service and an account, holding bytes. Callers compare the status
// numbers below, which keep the values the desktop's keychain gives them.
namespace ombrix_platform::keychain {

using Status = int32_t;

inline constexpr Status kSuccess = 0;
inline constexpr Status kUnimplemented = -4;
inline constexpr Status kIoError = -36;
inline constexpr Status kParam = -50;
inline constexpr Status kNotAvailable = -25291;
inline constexpr Status kAuthFailed = -25293;
inline constexpr Status kDuplicateItem = -25299;
inline constexpr Status kItemNotFound = -25300;
inline constexpr Status kInteractionNotAllowed = -25308;
inline constexpr Status kDecode = -26275;

// A short English description of a status, for log lines.
std::string describe_status(Status status);

// Whether the keychain may ask the user (to unlock it) during a call.
enum class Prompt { kAllowed, kForbidden };

// An executable trusted to read an item without asking, named by its path.
struct TrustedApplication {
  std::string path;
  bool operator==(const TrustedApplication&) const = default;
};

// The access list given to a new item.
struct AccessList {
  std::string description;
  std::vector<TrustedApplication> applications;
};

// One entry of an item's decrypt access: the applications it trusts, or none
// when any application may decrypt the item.
struct DecryptEntry {
  std::optional<std::vector<TrustedApplication>> applications;
};

class Keychain {
 public:
  virtual ~Keychain() = default;

  // The item's bytes; kItemNotFound when there is none.
  virtual std::expected<Secret, Status> read(std::string_view service, std::string_view account, Prompt prompt) = 0;
  // Creates the item; kDuplicateItem when it exists.
  virtual Status add(std::string_view service, std::string_view account, const Secret& secret) = 0;
  // Replaces the bytes of an existing item; kItemNotFound when there is none.
  virtual Status update(std::string_view service, std::string_view account, const Secret& secret) = 0;
  // Deletes the item; kItemNotFound when there is none.
  virtual Status remove(std::string_view service, std::string_view account) = 0;

  // Per-application access. A keychain without it (every Linux store: any
  // program of the user may read the user's secrets) refuses to create items
  // with an access list or to change one, and reports each item as open to
  // every application.
  virtual Status add_with_access(std::string_view service, std::string_view account, const Secret& secret,
                                 const AccessList& access);
  virtual std::expected<std::vector<DecryptEntry>, Status> decrypt_access(std::string_view service,
                                                                          std::string_view account);
  virtual Status update_access(std::string_view service, std::string_view account, const AccessList& access);
};

}  // namespace ombrix_platform::keychain
