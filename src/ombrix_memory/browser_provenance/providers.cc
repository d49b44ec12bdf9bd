#include "ombrix_memory/browser_provenance/providers.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ombrix_memory/ascii.h"

namespace ombrix_memory::browser_provenance {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kChromiumBrowsers{{
    {"chrome.exe", "Google Chrome"},
    {"msedge.exe", "Microsoft Edge"},
    {"brave.exe", "Brave"},
    {"opera.exe", "Opera"},
    {"vivaldi.exe", "Vivaldi"},
}};

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::optional<std::string_view> windows_chromium_name(std::string_view app_id) {
  for (const auto& [executable, name] : kChromiumBrowsers) {
    if (equal_ignoring_ascii_case(app_id, executable)) return name;
  }
  return std::nullopt;
}

std::optional<std::string_view> provider_for_app(std::string_view app_id) {
  if (app_id == "firefox.exe") return kFirefoxTextProvider;
  const bool has_upper = std::ranges::any_of(app_id, [](char c) { return c >= 'A' && c <= 'Z'; });
  if (!has_upper && windows_chromium_name(app_id)) return kChromiumTextProvider;
  return std::nullopt;
}

}  // namespace ombrix_memory::browser_provenance
