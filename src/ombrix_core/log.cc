#include "ombrix_core/log.h"

#include <cstdio>
#include <string>

#include "ombrix_redact/redact.h"

namespace ombrix_core::log {

void line(std::string_view text) {
  auto redacted = ombrix_redact::redact_log(text);
  std::string out(redacted.view());
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace ombrix_core::log
