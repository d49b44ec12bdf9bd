#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ombrix_platform/keychain/keychain.h"

namespace ombrix_platform::keychain {

// What every keychain promises, checked by writing through `keychain` and
// reading through `other`, a second handle on the same store (as another
// program would read it). Calls `between` after the first writes, so a test
// can look at the store on disk. Expects an empty store.
template <class Between>
void expect_keychain_contract(Keychain& keychain, Keychain& other, Between between) {
  EXPECT_EQ(keychain.read("svc", "key", Prompt::kAllowed).error(), kItemNotFound);
  const std::string binary("\x00\xff\n\"x", 5);
  EXPECT_EQ(keychain.add("svc", "key", Secret(binary)), kSuccess);
  EXPECT_EQ(keychain.add("svc", "empty", Secret("")), kSuccess);
  EXPECT_EQ(keychain.add("other", "key", Secret("other value")), kSuccess);
  EXPECT_EQ(keychain.add("svc", "key", Secret("again")), kDuplicateItem);
  between();

  EXPECT_EQ(other.read("svc", "key", Prompt::kForbidden)->view(), binary);
  EXPECT_EQ(other.read("svc", "empty", Prompt::kForbidden)->view(), "");
  EXPECT_EQ(other.read("other", "key", Prompt::kAllowed)->view(), "other value");

  EXPECT_EQ(keychain.update("svc", "key", Secret("new")), kSuccess);
  EXPECT_EQ(keychain.update("svc", "missing", Secret("new")), kItemNotFound);
  EXPECT_EQ(other.read("svc", "key", Prompt::kAllowed)->view(), "new");

  EXPECT_EQ(keychain.remove("svc", "key"), kSuccess);
  EXPECT_EQ(keychain.remove("svc", "key"), kItemNotFound);
  EXPECT_EQ(other.read("svc", "key", Prompt::kAllowed).error(), kItemNotFound);
  EXPECT_EQ(other.read("other", "key", Prompt::kAllowed)->view(), "other value");
}

}  // namespace ombrix_platform::keychain
