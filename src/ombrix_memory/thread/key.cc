#include "ombrix_memory/thread/key.h"

#include <array>
#include <cstddef>

#include "ombrix_memory/search/terms/normalize.h"
#include "ombrix_redact/unicode.h"

namespace ombrix_memory::thread {

using ombrix_redact::unicode::trim_white_space;

namespace {

constexpr std::array<std::string_view, 4> kAppSuffixSeparators = {" \u2014 ", " \u2013 ", " - ", " | "};

bool is_ascii_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "(3) Inbox" -> "Inbox"; "(beta) Inbox" and "() Inbox" stay.
std::string_view without_counter_prefix(std::string_view title) {
  if (title.empty() || title.front() != '(') return title;
  const size_t close = title.find(')', 1);
  if (close == std::string_view::npos || close == 1 || !is_ascii_digits(title.substr(1, close - 1))) return title;
  return trim_white_space(title.substr(close + 1));
}

std::string_view without_leading_markers(std::string_view title) {
  return trim_white_space(title.substr(
      ombrix_redact::unicode::skip_while(title, 0, [](char32_t c) { return c == U'\u2022' || c == U'*'; })));
}

std::string_view without_app_suffix(std::string_view title) {
  for (std::string_view separator : kAppSuffixSeparators) {
    const size_t last = title.rfind(separator);
    if (last == std::string_view::npos) continue;
    const std::string_view before = trim_white_space(title.substr(0, last));
    if (!before.empty()) return before;
  }
  return title;
}

}  // namespace

std::string normalise_window_title(std::string_view title) {
  std::string_view rest = trim_white_space(title);
  rest = without_counter_prefix(rest);
  rest = without_leading_markers(rest);
  rest = without_app_suffix(rest);
  return search::terms::lowercase(rest);
}

std::optional<std::string> thread_key(std::string_view source, std::optional<std::string_view> thread_hint,
                                      std::optional<std::string_view> app_bundle_id,
                                      std::optional<std::string_view> window_title) {
  if (thread_hint) {
    const std::string_view hint = trim_white_space(*thread_hint);
    if (!hint.empty()) return std::string(source) + ":" + std::string(hint);
  }
  if (!window_title) return std::nullopt;
  const std::string normalised = normalise_window_title(*window_title);
  if (normalised.empty()) return std::nullopt;
  return std::string(source) + ":" + std::string(app_bundle_id.value_or("unknown")) + ":" + normalised;
}

}  // namespace ombrix_memory::thread
