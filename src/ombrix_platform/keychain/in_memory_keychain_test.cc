#include "ombrix_platform/keychain/in_memory_keychain.h"

#include <gtest/gtest.h>

#include "ombrix_platform/keychain/test_contract.h"

namespace ombrix_platform::keychain {
namespace {

TEST(InMemoryKeychain, KeepsThePromisesOfTheRealKeychains) {
  InMemoryKeychain keychain;
  expect_keychain_contract(keychain, keychain, [] {});
}

}  // namespace
}  // namespace ombrix_platform::keychain
