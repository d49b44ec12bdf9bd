#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ombrix_memory/browser_provenance/error.h"

namespace ombrix_memory::browser_provenance {

// The longest event body a provenance can vouch for.
inline constexpr size_t kMaxBodyBytes = 65536;

// A provenance whose attribution has been recomputed from the current rows and matched.
struct BrowserProvenance {
  std::string host;
  std::string provider;            // the effective provider, text or visual
  std::string attribution_sha256;  // 64 lower-case hexadecimal digits
  std::string body_sha256;         // 64 lower-case hexadecimal digits

  // Refuses unless `body` is at most kMaxBodyBytes, has no NUL and hashes to body_sha256.
  std::expected<void, Error> verify_body(std::string_view body) const;

  bool operator==(const BrowserProvenance&) const = default;
};

}  // namespace ombrix_memory::browser_provenance
