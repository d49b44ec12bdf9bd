#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_redact/redact.h"
#include "ombrix_redact/testing/expect_redacted.h"

namespace ombrix_redact {
namespace {

using testing::expect_redacted;
using testing::repeat;

using Case = testing::RedactionCase;

TEST(RedactLog, MasksUrls) {
  const std::vector<Case> cases = {
      {"whole URL, scheme included", "see https://example.com/a?b=c for more", "see [redacted] for more"},
      {"ends at a parenthesis", "(docs: https://example.com/x) ok", "(docs: [redacted]) ok"},
      {"ends at a quote", R"(href="http://example.com/")", R"(href="[redacted]")"},
      {"ends at an ideographic space", "https://example.jp/a\u3000次", "[redacted]\u3000次"},
      {"scheme of ten letters", "abcdefghij://host", "[redacted]"},
      {"scheme of eleven letters keeps its first", "abcdefghijk://host/path", "a[redacted]"},
      {"letters need not start a word", "xhttps://host", "[redacted]"},
      {"git remote with a token", "remote https://ghp_AbCdEfGhIjKlMnOpQrStUvWxYz01234@github.com/a/b.git",
       "remote [redacted]"},
  };
  testing::expect_cases(redact_log, cases);
}

TEST(RedactLog, MasksEmailAddresses) {
  const std::vector<Case> cases = {
      {"trailing dot stays", "mail bob.smith+tag@example.co.jp.", "mail [redacted]."},
      {"trailing hyphen stays", "x a@b.c-", "x [redacted]-"},
      {"no local part", "@example.com is our handle", "@example.com is our handle"},
      {"domain without a dot", "ping bob@localhost now", "ping bob@localhost now"},
      {"local part does not reach into an earlier mask", "a@b.com@c.com", "[redacted]@c.com"},
      {"invalid UTF-8 around an address", "\xFF" "a@b.com\xC3", "\xFF[redacted]\xC3"},
  };
  testing::expect_cases(redact_log, cases);
}

TEST(RedactLog, ThenMasksSecretsAndIdentifiers) {
  const std::vector<Case> cases = {
      {"all three steps", "user bob@example.com token=abcdefghijklmnop ssn 123-45-6789",
       "user [redacted] token=[redacted] ssn [redacted]"},
      {"no address", "password=abcdefghijkl", "password=[redacted]"},
      {"nothing to mask", "started worker 3 of 8", "started worker 3 of 8"},
  };
  testing::expect_cases(redact_log, cases);
}

TEST(RedactLog, StaysLinearOnLongAdversarialInput) {
  constexpr size_t kTimes = 1 << 18;
  const std::string letters(1 << 20, 'a');
  const std::vector<Case> cases = {
      {"one long letter run before a scheme", letters + "://x", letters.substr(10) + "[redacted]"},
      {"many broken schemes", repeat("ab:/", kTimes) + "ab://x", repeat("ab:/", kTimes) + "[redacted]"},
      {"at signs without a dotted domain", repeat("a@", kTimes), repeat("a@", kTimes)},
      {"at signs after a long local part", letters + repeat("@", kTimes), letters + repeat("@", kTimes)},
  };
  testing::expect_cases(redact_log, cases);
}

TEST(RedactEgress, StripsHiddenThenMasksSecretsAndIdentifiers) {
  const std::vector<Case> cases = {
      {"hidden characters only", "he\u200Bllo", "hello"},
      {"hidden character inside a token", "key sk-\u200Babcdefghijklmnop", "key [redacted]"},
      {"identifier", "my ssn is 123-45-6789", "my ssn is [redacted]"},
      {"addresses are not masked on egress", "see https://example.com or bob@example.com",
       "see https://example.com or bob@example.com"},
      {"nothing to change", "Hello, world", "Hello, world"},
  };
  testing::expect_cases(redact_egress, cases);
}

}  // namespace
}  // namespace ombrix_redact
