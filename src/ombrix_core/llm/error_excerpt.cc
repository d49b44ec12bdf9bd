#include "ombrix_core/llm/error_excerpt.h"

#include <algorithm>
#include <array>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::llm {
namespace {

constexpr size_t kExcerptCharacters = 180;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026

// The published starts of credentials; matched byte for byte at the start of a word's core.
constexpr std::array<std::string_view, 7> kCredentialPrefixes{"sk-", "sk_", "SG.", "AIza", "ghp_", "xoxb-", "Bearer"};
// A core this long made only of token characters reads as a key whatever it starts with.
constexpr size_t kTokenLikeBytes = 24;

bool is_ascii_alphanumeric(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_token_character(char c) { return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '_'; }

// The word without the characters at either end that are not ASCII letters or digits.
std::string_view core_of(std::string_view word) {
  const auto first = std::find_if(word.begin(), word.end(), is_ascii_alphanumeric);
  if (first == word.end()) return {};
  const auto last = std::find_if(word.rbegin(), word.rend(), is_ascii_alphanumeric).base();
  return {first, last};
}

bool looks_like_credential(std::string_view core) {
  if (core.size() >= kTokenLikeBytes && std::all_of(core.begin(), core.end(), is_token_character)) return true;
  return std::any_of(kCredentialPrefixes.begin(), kCredentialPrefixes.end(),
                     [&](std::string_view prefix) { return core.starts_with(prefix); });
}

}  // namespace

std::string first_line(std::string_view body) {
  constexpr std::string_view kMessageKey = "\"message\"";
  if (const size_t key = body.find(kMessageKey); key != std::string_view::npos) {
    body.remove_prefix(key + kMessageKey.size());
    const size_t value = body.find_first_not_of(" \":");
    body.remove_prefix(value == std::string_view::npos ? body.size() : value);
  }
  body = body.substr(0, body.find('"'));
  body = ombrix_redact::unicode::trim_white_space(body);
  const std::string_view kept = ombrix_redact::unicode::first_characters(body, kExcerptCharacters);
  std::string excerpt(kept);
  if (kept.size() < body.size()) excerpt += kEllipsis;
  return excerpt;
}

std::string redact_secrets(std::string_view text) {
  std::string out;
  for (const std::string_view word : ombrix_redact::unicode::split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += looks_like_credential(core_of(word)) ? std::string_view("<redacted>") : word;
  }
  return out;
}

}  // namespace ombrix_core::llm
