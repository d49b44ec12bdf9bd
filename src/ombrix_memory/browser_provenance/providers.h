#pragma once

#include <optional>
#include <string_view>

namespace ombrix_memory::browser_provenance {

// Who read a browser's page text, as provenance rows name it.
inline constexpr std::string_view kChromiumTextProvider = "windows-uia-chromium-document-v1";
inline constexpr std::string_view kFirefoxTextProvider = "windows-uia-firefox-document-v1";
// The same, for text recognised from a display capture of the browser window.
inline constexpr std::string_view kChromiumVisualProvider = "windows-wgc-display-uia-chromium-v1";
inline constexpr std::string_view kFirefoxVisualProvider = "windows-wgc-display-uia-firefox-v1";

// The Chromium-based browser an executable name belongs to ("Google Chrome"
// for chrome.exe), ignoring ASCII letter case; none for anything else.
std::optional<std::string_view> windows_chromium_name(std::string_view app_id);

// The text provider an application id may carry. Only the exact lower-case
// executable names qualify: capture reports them that way, so any other
// spelling did not come from the reader that writes provenance.
std::optional<std::string_view> provider_for_app(std::string_view app_id);

}  // namespace ombrix_memory::browser_provenance
