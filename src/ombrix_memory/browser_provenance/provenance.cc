#include "ombrix_memory/browser_provenance/provenance.h"

#include "ombrix_memory/browser_provenance/digest.h"

namespace ombrix_memory::browser_provenance {

std::expected<void, Error> BrowserProvenance::verify_body(std::string_view body) const {
  if (body.size() > kMaxBodyBytes) return std::unexpected(refuse("body too long to verify"));
  if (body.find('\0') != std::string_view::npos) return std::unexpected(refuse("body contains NUL"));
  if (digest(body) != body_sha256) return std::unexpected(refuse("body does not match its digest"));
  return {};
}

}  // namespace ombrix_memory::browser_provenance
