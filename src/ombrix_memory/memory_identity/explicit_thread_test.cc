#include "ombrix_memory/memory_identity/explicit_thread.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "ombrix_memory/thread/key.h"

namespace ombrix_memory::memory_identity {
namespace {

TEST(ExplicitThread, OnlyAKeyThatDiffersFromTheWindowsOwnIsExplicit) {
  const std::optional<std::string> mirrored =
      thread::thread_key("capture", std::nullopt, "com.apple.mail", "Budget review - Mail");
  ASSERT_TRUE(mirrored);

  EXPECT_EQ(explicit_thread("capture", "com.apple.mail", "Budget review - Mail", *mirrored), std::nullopt);
  EXPECT_EQ(explicit_thread("gmail", std::nullopt, "Re: Budget", "gmail:18c2"), "gmail:18c2");
  EXPECT_EQ(explicit_thread("capture", "com.apple.mail", std::nullopt, "capture:chan"), "capture:chan")
      << "without a title no key can be derived, so a stored one is explicit";
  EXPECT_EQ(explicit_thread("capture", "com.apple.mail", "Budget review - Mail", ""), std::nullopt);
  EXPECT_EQ(explicit_thread("capture", "com.apple.mail", "Budget review - Mail", std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace ombrix_memory::memory_identity
