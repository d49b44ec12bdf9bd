#include "ombrix_core/log.h"

#include <cstdio>
#include <string>

#include "ombrix_core/log_redact.h"

namespace ombrix_core::log {

void line(std::string_view text) {
  std::string out = log_redact::scrub(text);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

}  // namespace ombrix_core::log
