#include "ombrix_core/chat_prompt/fences.h"

#include <algorithm>
#include <array>
#include <string>

namespace ombrix_core::chat_prompt {
namespace {

constexpr std::array<std::string_view, 6> kFenceNames = {"web", "recap", "screen", "memory", "message", "transcript"};

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_fence_name(std::string_view name) {
  for (const std::string_view fence : kFenceNames) {
    if (fence.size() == name.size() &&
        std::equal(name.begin(), name.end(), fence.begin(), [](char a, char b) { return ascii_lower(a) == b; })) {
      return true;
    }
  }
  return false;
}

size_t skip_spaces(std::string_view text, size_t pos) {
  while (pos < text.size() && text[pos] == ' ') {
    ++pos;
  }
  return pos;
}

// Whether the "<" at `open` starts a fence tag.
bool opens_fence_tag(std::string_view text, size_t open) {
  size_t pos = skip_spaces(text, open + 1);
  if (pos < text.size() && text[pos] == '/') {
    pos = skip_spaces(text, pos + 1);
  }
  const size_t name_start = pos;
  while (pos < text.size() && is_ascii_letter(text[pos])) {
    ++pos;
  }
  if (!is_fence_name(text.substr(name_start, pos - name_start))) {
    return false;
  }
  pos = skip_spaces(text, pos);
  return pos < text.size() && text[pos] == '>';
}

}  // namespace

ombrix_redact::Redacted neutralize_fences(std::string_view text) {
  size_t open = text.find('<');
  while (open != std::string_view::npos && !opens_fence_tag(text, open)) {
    open = text.find('<', open + 1);
  }
  if (open == std::string_view::npos) {
    return ombrix_redact::Redacted::unchanged(text);
  }
  std::string out;
  out.reserve(text.size() + 8);
  size_t copied = 0;
  for (; open != std::string_view::npos; open = text.find('<', open + 1)) {
    if (opens_fence_tag(text, open)) {
      out.append(text.substr(copied, open - copied)).append("&lt;");
      copied = open + 1;
    }
  }
  out.append(text.substr(copied));
  return ombrix_redact::Redacted::rewritten(std::move(out));
}

}  // namespace ombrix_core::chat_prompt
