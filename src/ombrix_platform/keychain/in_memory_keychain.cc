#include "ombrix_platform/keychain/in_memory_keychain.h"

namespace ombrix_platform::keychain {
namespace {

std::pair<std::string, std::string> key_of(std::string_view service, std::string_view account) {
  return {std::string(service), std::string(account)};
}

}  // namespace

void InMemoryKeychain::put(std::string_view service, std::string_view account, std::string_view bytes,
                           std::vector<DecryptEntry> entries) {
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(key_of(service, account), Item{Secret(bytes), std::move(entries)});
}

std::optional<Secret> InMemoryKeychain::item(std::string_view service, std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find(key_of(service, account));
  if (found == items_.end()) return std::nullopt;
  return found->second.secret;
}

std::vector<DecryptEntry> InMemoryKeychain::entries(std::string_view service, std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find(key_of(service, account));
  if (found == items_.end()) return {};
  return found->second.entries;
}

void InMemoryKeychain::fail(Operation operation, Status status) {
  std::lock_guard lock(mutex_);
  failures_[operation] = status;
}

int InMemoryKeychain::calls(Operation operation) const {
  std::lock_guard lock(mutex_);
  auto found = calls_.find(operation);
  return found == calls_.end() ? 0 : found->second;
}

std::vector<InMemoryKeychain::Read> InMemoryKeychain::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

Status InMemoryKeychain::begin(Operation operation) {
  ++calls_[operation];
  auto failure = failures_.find(operation);
  return failure == failures_.end() ? kSuccess : failure->second;
}

std::expected<Secret, Status> InMemoryKeychain::read(std::string_view service, std::string_view account,
                                                     Prompt prompt) {
  std::lock_guard lock(mutex_);
  reads_.push_back(Read{std::string(service), std::string(account), prompt});
  if (Status failure = begin(Operation::kRead); failure != kSuccess) return std::unexpected(failure);
  auto found = items_.find(key_of(service, account));
  if (found == items_.end()) return std::unexpected(kItemNotFound);
  return found->second.secret;
}

Status InMemoryKeychain::insert(std::string_view service, std::string_view account, const Secret& secret,
                                std::vector<DecryptEntry> entries) {
  auto [_, inserted] = items_.try_emplace(key_of(service, account), Item{secret, std::move(entries)});
  return inserted ? kSuccess : kDuplicateItem;
}

Status InMemoryKeychain::add(std::string_view service, std::string_view account, const Secret& secret) {
  std::lock_guard lock(mutex_);
  if (Status failure = begin(Operation::kAdd); failure != kSuccess) return failure;
  return insert(service, account, secret, {DecryptEntry{std::vector<TrustedApplication>{}}});
}

Status InMemoryKeychain::update(std::string_view service, std::string_view account, const Secret& secret) {
  std::lock_guard lock(mutex_);
  if (Status failure = begin(Operation::kUpdate); failure != kSuccess) return failure;
  auto found = items_.find(key_of(service, account));
  if (found == items_.end()) return kItemNotFound;
  found->second.secret = secret;
  return kSuccess;
}

Status InMemoryKeychain::remove(std::string_view service, std::string_view account) {
  std::lock_guard lock(mutex_);
  if (Status failure = begin(Operation::kRemove); failure != kSuccess) return failure;
  return items_.erase(key_of(service, account)) == 1 ? kSuccess : kItemNotFound;
}

Status InMemoryKeychain::add_with_access(std::string_view service, std::string_view account, const Secret& secret,
                                         const AccessList& access) {
  std::lock_guard lock(mutex_);
  if (Status failure = begin(Operation::kAddWithAccess); failure != kSuccess) return failure;
  return insert(service, account, secret, {DecryptEntry{access.applications}});
}

std::expected<std::vector<DecryptEntry>, Status> InMemoryKeychain::decrypt_access(std::string_view service,
                                                                                  std::string_view account) {
  std::lock_guard lock(mutex_);
  if (Status failure = begin(Operation::kDecryptAccess); failure != kSuccess) return std::unexpected(failure);
  auto found = items_.find(key_of(service, account));
  if (found == items_.end()) return std::unexpected(kItemNotFound);
  return found->second.entries;
}

Status InMemoryKeychain::update_access(std::string_view service, std::string_view account,
                                       const AccessList& access) {
  std::lock_guard lock(mutex_);
  if (Status failure = begin(Operation::kUpdateAccess); failure != kSuccess) return failure;
  auto found = items_.find(key_of(service, account));
  if (found == items_.end()) return kItemNotFound;
  found->second.entries = {DecryptEntry{access.applications}};
  return kSuccess;
}

}  // namespace ombrix_platform::keychain
