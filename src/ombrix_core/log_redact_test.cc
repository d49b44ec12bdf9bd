#include "ombrix_core/log_redact.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix_core::log_redact {
namespace {

TEST(LogRedactScrub, MasksSecretsAndAddressesAndKeepsAPlainLine) {
  const struct {
    std::string line;
    std::string scrubbed;
  } cases[] = {
      {"[voice] handshake failed: api_key=abcdefghijklmnop", "[voice] handshake failed: api_key=[redacted]"},
      {"[voice] recording for bob.smith@example.com", "[voice] recording for [redacted]"},
      {"[voice] delivery transport=accessibility readback=ok", "[voice] delivery transport=accessibility readback=ok"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(scrub(c.line), c.scrubbed) << c.line;
}

}  // namespace
}  // namespace ombrix_core::log_redact
