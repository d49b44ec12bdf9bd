#include "ombrix_platform/keychain/keychain.h"

namespace ombrix_platform::keychain {

std::string describe_status(Status status) {
  switch (status) {
    case kSuccess:
      return "no error";
    case kUnimplemented:
      return "function or operation not implemented";
    case kIoError:
      return "I/O error";
    case kParam:
      return "one or more parameters passed to the function were not valid";
    case kNotAvailable:
      return "no keychain is available";
    case kAuthFailed:
      return "the user name or passphrase you entered is not correct";
    case kDuplicateItem:
      return "the specified item already exists in the keychain";
    case kItemNotFound:
      return "the specified item could not be found in the keychain";
    case kInteractionNotAllowed:
      return "user interaction is not allowed";
    case kDecode:
      return "unable to decode the provided data";
    default:
      return "unknown keychain status " + std::to_string(status);
  }
}

Status Keychain::add_with_access(std::string_view, std::string_view, const Secret&, const AccessList&) {
  return kUnimplemented;
}

std::expected<std::vector<DecryptEntry>, Status> Keychain::decrypt_access(std::string_view service,
                                                                          std::string_view account) {
  auto secret = read(service, account, Prompt::kForbidden);
  if (!secret) return std::unexpected(secret.error());
  return std::vector<DecryptEntry>{DecryptEntry{}};
}

Status Keychain::update_access(std::string_view, std::string_view, const AccessList&) { return kUnimplemented; }

}  // namespace ombrix_platform::keychain
