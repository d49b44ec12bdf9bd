#include "ombrix_memory/browser_provenance/providers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace ombrix_memory::browser_provenance {
namespace {

TEST(ProvidersTest, BrowserNamesIgnoreAsciiCase) {
  EXPECT_EQ(windows_chromium_name("chrome.exe"), "Google Chrome");
  EXPECT_EQ(windows_chromium_name("MSEDGE.EXE"), "Microsoft Edge");
  EXPECT_EQ(windows_chromium_name("Brave.exe"), "Brave");
  EXPECT_EQ(windows_chromium_name("opera.exe"), "Opera");
  EXPECT_EQ(windows_chromium_name("vivaldi.exe"), "Vivaldi");
  EXPECT_EQ(windows_chromium_name("firefox.exe"), std::nullopt);
  EXPECT_EQ(windows_chromium_name("chrome"), std::nullopt);
}

TEST(ProvidersTest, OnlyExactLowerCaseExecutablesHaveAProvider) {
  struct Case {
    std::string app;
    std::optional<std::string_view> provider;
  };
  const Case cases[] = {
      {"firefox.exe", kFirefoxTextProvider},
      {"FIREFOX.EXE", std::nullopt},
      {"msedge.exe", kChromiumTextProvider},
      {"msEdge.exe", std::nullopt},
      {"Chrome.exe", std::nullopt},
      {"vivaldi.exe", kChromiumTextProvider},
      {"safari.exe", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(provider_for_app(c.app), c.provider) << c.app;
}

}  // namespace
}  // namespace ombrix_memory::browser_provenance
