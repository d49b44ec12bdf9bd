#include "ombrix_redact/redact.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombrix_redact/testing/expect_redacted.h"

namespace ombrix_redact {
namespace {

using testing::expect_redacted;
using testing::repeat;

using Case = testing::RedactionCase;

void expect_cases(const std::vector<Case>& cases) { testing::expect_cases(redact, cases); }

TEST(Redact, MasksEveryKindOfPrefixedCredential) {
  const std::vector<std::string> tokens = {
      "sk-ant-api03-AbCdEfGhIjKlMnOpQrSt",
      "sk-proj-AbCdEfGhIjKlMnOpQrSt",
      "ghp_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789",
      "gho_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789",
      "ghu_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789",
      "ghs_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789",
      "ghr_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789",
      "github_pat_11ABCDEFG0123456789_abcdefghijkl",
      "xoxb-1234567890-0987654321-AbCdEfGhIjKl",
      "xoxp-1234567890-0987654321-AbCdEfGhIjKl",
      "xoxa-2-AbCdEfGhIjKl",
      "xoxs-1234567890-AbCdEfGhIjKl",
      "AKIAIOSFODNN7EXAMPLE",
      "ASIAIOSFODNN7EXAMPLE",
      "AIzaSyA-1234567890abcdefghijklmnopqrs",
      "ya29.a0AfH6SMBxyz0123456789",
      "glpat-AbCdEfGhIjKlMnOpQrSt",
      "sq0atp-AbCdEfGhIjKlMnOp",
      "sq0csp-AbCdEfGhIjKlMnOpQrStUvWxYz",
      "shpat_0123456789abcdef0123456789abcdef",
      "SG.AbCdEfGhIjKlMnOp.QrStUvWxYz0123456789",
      "GOCSPX-AbCdEfGhIjKlMnOpQrStUvWx",
  };
  for (const std::string& token : tokens) {
    SCOPED_TRACE(token);
    const std::string input = "use " + token + " now";
    expect_redacted(redact(input), input, "use [redacted] now");
  }
}

TEST(Redact, PrefixRuleNeedsTwelveBytesAndAWordBoundary) {
  expect_cases({
      {"prefix and body of 11 bytes stay", "key sk-abcdefgh here", "key sk-abcdefgh here"},
      {"12 bytes are masked", "key sk-abcdefghi here", "key [redacted] here"},
      {"at the start of the text", "sk-abcdefghijklmnop", "[redacted]"},
      {"after punctuation", "(sk-abcdefghijklmnop)", "([redacted])"},
      {"after a Japanese full stop", "。sk-abcdefghijklmnop", "。[redacted]"},
      {"after an ASCII letter", "xsk-abcdefghijklmnop", "xsk-abcdefghijklmnop"},
      {"after a digit", "9sk-abcdefghijklmnop", "9sk-abcdefghijklmnop"},
      {"after a non-ASCII letter", "ésk-abcdefghijklmnop", "ésk-abcdefghijklmnop"},
      {"after a Japanese letter", "キーsk-abcdefghijklmnop", "キーsk-abcdefghijklmnop"},
      {"after an invalid UTF-8 byte", "\xFFsk-abcdefghijklmnop", "\xFF[redacted]"},
      {"case-insensitive prefix in capitals", "SK-ANT-abcdefghijklmnop", "[redacted]"},
      {"exact prefix in the wrong case", "akiaIOSFODNN7EXAMPLE", "akiaIOSFODNN7EXAMPLE"},
      {"AWS body is letters and digits only", "AKIA1234567-abcdef", "AKIA1234567-abcdef"},
      {"AWS body of 8 reaches 12 bytes", "AKIA12345678-abcdef", "[redacted]-abcdef"},
      {"the body stops at a non-token character", "ghp_abcdefghijkl@host", "[redacted]@host"},
  });
}

TEST(Redact, KeyNameRuleMasksLongValuesAndKeepsTheKey) {
  expect_cases({
      {"value of 11 bytes stays", "password=hunter2abcd", "password=hunter2abcd"},
      {"value of 12 bytes after a colon", "password: hunter2abcde", "password: [redacted]"},
      {"JSON member keeps its quotes", R"({"api_key": "abcdefghijklmnop"})", R"({"api_key": "[redacted]"})"},
      {"quotes and spaces on both sides", "'password' : 'abcdefghijklmn'", "'password' : '[redacted]'"},
      {"bearer scheme word stays", "Authorization: Bearer abcdefghijkl", "Authorization: Bearer [redacted]"},
      {"basic scheme word stays", "authorization=basic dXNlcjpwYXNzd29yZA==",
       "authorization=basic [redacted]"},
      {"scheme word with two spaces leaves no value", "token: Bearer  abcdefghijklmnop",
       "token: Bearer  abcdefghijklmnop"},
      {"key name at the end of a longer word", "mytoken=abcdefghijklmnop", "mytoken=[redacted]"},
      {"key name running on into a longer word", "tokens=abcdefghijklmnop", "tokens=abcdefghijklmnop"},
      {"key name followed by a plain word", "token abcdefghijklmnop", "token abcdefghijklmnop"},
      {"value that is itself a prefixed token", "api_key=sk-ant-abcdefghijkl", "api_key=[redacted]"},
  });
}

TEST(Redact, RealisticLines) {
  expect_cases({
      {"shell history", "export OPENAI_API_KEY=sk-proj-AbCdEfGhIjKlMnOpQrSt",
       "export OPENAI_API_KEY=[redacted]"},
      {"curl with a bearer header",
       R"(curl https://api.example.com/v1/chat -H "Authorization: Bearer sk-ant-api03-AbCdEfGhIjKl" -d '{}')",
       R"(curl https://api.example.com/v1/chat -H "Authorization: Bearer [redacted]" -d '{}')"},
      {"JSON config", R"({"github": {"token": "ghp_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789"}, "timeout": 30})",
       R"({"github": {"token": "[redacted]"}, "timeout": 30})"},
      {"AWS credentials file", "aws_access_key_id = AKIAIOSFODNN7EXAMPLE", "aws_access_key_id = [redacted]"},
      {"Slack token in a chat message",
       "here's the bot token xoxb-123456789012-1234567890123-AbCdEfGhIjKlMnOpQrStUvWx, keep it safe",
       "here's the bot token [redacted], keep it safe"},
      {"GitHub token in a git remote", "https://ghp_AbCdEfGhIjKlMnOpQrStUvWxYz0123456789@github.com/acme/app.git",
       "https://[redacted]@github.com/acme/app.git"},
  });
}

TEST(Redact, LeavesTextWithoutSecretsAlone) {
  const std::vector<std::string> texts = {
      "The meeting moved to Thursday; bring the quarterly numbers.",
      "明日の会議は10時からです。資料を準備してください。",
      "auto tokenizer = make_tokenizer();  // split into tokens",
      "password_hint = user.password_hint;",
      "int token = 0;",
      "for secret in secrets: print(len(secret))",
      "See https://example.com/docs/install?version=2 for details",
      "Released v2.14.3 on 2024-05-17; order #A-10293; call 555-0142",
      "a desk-mounted screen and a task-list",
      "password=\xC3",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    expect_redacted(redact(text), text, text);
  }
}

TEST(Redact, StaysLinearOnLongAdversarialInput) {
  // About a megabyte each: quadratic work would take hours, linear work milliseconds.
  constexpr size_t kTimes = 1 << 16;
  const std::vector<Case> cases = {
      {"near-miss key names", repeat("token token ", kTimes), repeat("token token ", kTimes)},
      {"short values", repeat("password: 'short' ", kTimes), repeat("password: 'short' ", kTimes)},
      {"key names without separators", repeat("tokentoken", kTimes), repeat("tokentoken", kTimes)},
      {"a long run of spaces after a key name", "token" + std::string(1 << 20, ' ') + "=x",
       "token" + std::string(1 << 20, ' ') + "=x"},
      {"prefixes after letters", repeat("xsk-abcdef", kTimes), repeat("xsk-abcdef", kTimes)},
      {"many masked values", repeat("api_key=abcdefghijklm ", kTimes), repeat("api_key=[redacted] ", kTimes)},
  };
  expect_cases(cases);
}

TEST(RunLen, CountsLeadingTokenCharacters) {
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"", 0},        {"abcXYZ019+-./=_~", 16}, {"abc def", 3}, {"a@b", 1},
      {"é", 0},       {"\"quoted\"", 0},        {"x\xFF", 1},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(run_len(text), expected);
  }
}

}  // namespace
}  // namespace ombrix_redact
