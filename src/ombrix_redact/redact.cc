#include "ombrix_redact/redact.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>

#include "ombrix_redact/byte_range.h"
#include "ombrix_redact/internal/ascii.h"
#include "ombrix_redact/internal/rewriter.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_redact {
namespace {

using internal::starts_with_ascii_ci;

enum class Compare { kExact, kAsciiCaseInsensitive };
enum class Body { kTokenRun, kAsciiAlnumRun };

struct TokenPrefix {
  std::string_view bytes;
  Compare compare;
  Body body;
};

constexpr auto kExact = Compare::kExact;
constexpr auto kAnyCase = Compare::kAsciiCaseInsensitive;
constexpr auto kToken = Body::kTokenRun;
constexpr auto kAlnum = Body::kAsciiAlnumRun;

// Consulted in order; the first prefix found at a position is the only one tried.
constexpr TokenPrefix kTokenPrefixes[] = {
    {"sk-ant-", kAnyCase, kToken},      // Anthropic API key
    {"sk-", kAnyCase, kToken},          // OpenAI-style secret key
    {"ghp_", kAnyCase, kToken},         // GitHub personal access token (classic)
    {"gho_", kAnyCase, kToken},         // GitHub OAuth access token
    {"ghu_", kAnyCase, kToken},         // GitHub user-to-server token
    {"ghs_", kAnyCase, kToken},         // GitHub server-to-server token
    {"ghr_", kAnyCase, kToken},         // GitHub refresh token
    {"github_pat_", kAnyCase, kToken},  // GitHub fine-grained personal access token
    {"xoxb-", kAnyCase, kToken},        // Slack bot token
    {"xoxp-", kAnyCase, kToken},        // Slack user token
    {"xoxa-", kAnyCase, kToken},        // Slack workspace-app token
    {"xoxs-", kAnyCase, kToken},        // Slack session token
    {"AKIA", kExact, kAlnum},           // AWS long-term access key id
    {"ASIA", kExact, kAlnum},           // AWS temporary access key id
    {"AIza", kExact, kToken},           // Google API key
    {"ya29.", kExact, kToken},          // Google OAuth access token
    {"glpat-", kAnyCase, kToken},       // GitLab personal access token
    {"sq0atp-", kAnyCase, kToken},      // Square access token
    {"sq0csp-", kAnyCase, kToken},      // Square application secret
    {"shpat_", kAnyCase, kToken},       // Shopify admin API access token
    {"SG.", kExact, kToken},            // SendGrid API key
    {"GOCSPX-", kExact, kToken},        // Google OAuth client secret
};

// Compared without ASCII case; consulted in order, the first found is the only one tried.
constexpr std::string_view kKeyNames[] = {
    "api_key",       "api-key",       "apikey",        "access_token", "access-token", "accesstoken", "refresh_token",
    "refresh-token", "client_secret", "client-secret", "secret_key",   "secret-key",   "password",    "passwd",
    "authorization", "auth_token",    "auth-token",    "private_key",  "private-key",  "token",       "secret",
};

// Authorization scheme words, each with the one space that must follow it.
constexpr std::string_view kSchemeWords[] = {"bearer ", "basic ", "token "};

// Shorter tokens and values are too short to be credentials and too common to mask.
constexpr size_t kMinSecretLength = 12;

constexpr size_t kPrefixCount = std::size(kTokenPrefixes);
static_assert(kPrefixCount + std::size(kKeyNames) <= 64, "one bit per prefix and key name");

// For each byte, the prefixes (bits 0..21) and key names (the bits after them)
// that can begin with it, in both cases where the comparison ignores case. All
// begin with an ASCII byte, so no rule starts inside a multi-byte character.
constexpr std::array<uint64_t, 256> kRulesByFirstByte = [] {
  std::array<uint64_t, 256> rules{};
  const auto mark = [&rules](char c, Compare compare, size_t bit) {
    rules[static_cast<unsigned char>(c)] |= uint64_t{1} << bit;
    if (compare == Compare::kAsciiCaseInsensitive) {
      rules[static_cast<unsigned char>(internal::ascii_lower(c))] |= uint64_t{1} << bit;
      rules[static_cast<unsigned char>(internal::ascii_upper(c))] |= uint64_t{1} << bit;
    }
  };
  for (size_t i = 0; i < kPrefixCount; ++i) {
    mark(kTokenPrefixes[i].bytes.front(), kTokenPrefixes[i].compare, i);
  }
  for (size_t i = 0; i < std::size(kKeyNames); ++i) {
    mark(kKeyNames[i].front(), Compare::kAsciiCaseInsensitive, kPrefixCount + i);
  }
  return rules;
}();

bool prefix_matches(std::string_view text, const TokenPrefix& prefix) {
  return prefix.compare == Compare::kExact ? text.starts_with(prefix.bytes) : starts_with_ascii_ci(text, prefix.bytes);
}

bool rule_matches(std::string_view rest, size_t bit) {
  return bit < kPrefixCount ? prefix_matches(rest, kTokenPrefixes[bit])
                            : starts_with_ascii_ci(rest, kKeyNames[bit - kPrefixCount]);
}

constexpr uint64_t kPrefixRules = (uint64_t{1} << kPrefixCount) - 1;
constexpr uint64_t kKeyNameRules = ~kPrefixRules;

// The first rule, in table order, among `rules` that matches at `pos`.
std::optional<size_t> first_rule_at(std::string_view text, size_t pos, uint64_t rules) {
  rules &= kRulesByFirstByte[static_cast<unsigned char>(text[pos])];
  if (rules == 0) {
    return std::nullopt;
  }
  const std::string_view rest = text.substr(pos);
  for (; rules != 0; rules &= rules - 1) {
    const auto bit = static_cast<size_t>(std::countr_zero(rules));
    if (rule_matches(rest, bit)) {
      return bit;
    }
  }
  return std::nullopt;
}

// The scan below can only change a text that holds a prefix or a key name
// somewhere. One pass over the bytes, trying only the rules that can begin with each.
bool may_hold_secret(std::string_view text) {
  for (size_t pos = 0; pos < text.size(); ++pos) {
    if (first_rule_at(text, pos, kPrefixRules | kKeyNameRules)) {
      return true;
    }
  }
  return false;
}

bool starts_token(std::string_view text, size_t pos) {
  return pos == 0 || !unicode::is_alphanumeric(unicode::decode_before(text, pos).code_point);
}

// Length of a prefixed credential starting at `pos`, or 0 when there is none.
// The body is read to its end only when it is long enough to be masked (and so
// skipped by the scan); otherwise it is shorter than 12 bytes.
size_t prefixed_token_length(std::string_view text, size_t pos) {
  const std::optional<size_t> rule = first_rule_at(text, pos, kPrefixRules);
  if (!rule || !starts_token(text, pos)) {
    return 0;
  }
  const TokenPrefix* prefix = &kTokenPrefixes[*rule];
  const std::string_view after = text.substr(pos + prefix->bytes.size());
  const size_t body =
      prefix->body == Body::kAsciiAlnumRun ? internal::count_leading(after, internal::is_ascii_alnum) : run_len(after);
  const size_t length = prefix->bytes.size() + body;
  return length >= kMinSecretLength ? length : 0;
}

size_t skip_spaces_and_quotes(std::string_view text, size_t pos) {
  return pos + internal::count_leading(text.substr(pos), [](char c) { return c == ' ' || c == '"' || c == '\''; });
}

// The value assigned to a key name that starts at `pos`, when it is long enough
// to be a credential. The runs of spaces and quotes walked here are walked again
// only for a key name that ends at the same byte (a suffix of this one, as
// "token" of "auth_token"), so each byte is looked at a bounded number of times.
std::optional<ByteRange> keyed_value(std::string_view text, size_t pos) {
  const std::optional<size_t> rule = first_rule_at(text, pos, kKeyNameRules);
  if (!rule) {
    return std::nullopt;
  }
  size_t at = skip_spaces_and_quotes(text, pos + kKeyNames[*rule - kPrefixCount].size());
  if (at == text.size() || (text[at] != ':' && text[at] != '=')) {
    return std::nullopt;
  }
  at = skip_spaces_and_quotes(text, at + 1);
  const std::string_view after = text.substr(at);
  const auto* scheme =
      std::ranges::find_if(kSchemeWords, [after](std::string_view w) { return starts_with_ascii_ci(after, w); });
  if (scheme != std::end(kSchemeWords)) {
    at += scheme->size();
  }
  const size_t value = run_len(text.substr(at));
  if (value < kMinSecretLength) {
    return std::nullopt;
  }
  return ByteRange{at, at + value};
}

bool is_token_char(char c) {
  switch (c) {
    case '+':
    case '-':
    case '.':
    case '/':
    case '=':
    case '_':
    case '~':
      return true;
    default:
      return internal::is_ascii_alnum(c);
  }
}

}  // namespace

size_t run_len(std::string_view text) { return internal::count_leading(text, is_token_char); }

Redacted redact(std::string_view text) {
  if (!may_hold_secret(text)) {
    return Redacted::unchanged(text);
  }
  internal::Rewriter out(text);
  size_t pos = 0;
  while (pos < text.size()) {
    // Stepping one byte at a time where no rule can start is the same as
    // stepping one character: no rule starts inside a multi-byte character.
    if (kRulesByFirstByte[static_cast<unsigned char>(text[pos])] == 0) {
      ++pos;
    } else if (const size_t length = prefixed_token_length(text, pos)) {
      out.replace(pos, pos + length, kMask);
      pos += length;
    } else if (const auto value = keyed_value(text, pos)) {
      out.replace(value->start, value->end, kMask);
      pos = value->end;
    } else {
      ++pos;
    }
  }
  return std::move(out).finish();
}

}  // namespace ombrix_redact
