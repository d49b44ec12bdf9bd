#include "ombrix_core/memory_startup/data_dir.h"

#include <cstdlib>
#include <string_view>

#include "ombrix_redact/unicode.h"

namespace ombrix_core::memory_startup {

std::string data_suffix() {
  namespace unicode = ombrix_redact::unicode;
  const char* raw = std::getenv("OMBRIX_DATA_SUFFIX");
  if (raw == nullptr) return {};
  const std::string_view value(raw);
  std::string kept;
  for (size_t pos = 0; pos < value.size();) {
    const unicode::Decoded c = unicode::decode_at(value, pos);
    if (c.code_point == unicode::kInvalidByte) return {};
    if (unicode::is_alphabetic(c.code_point) || unicode::is_numeric(c.code_point) || c.code_point == U'-' ||
        c.code_point == U'_') {
      kept.append(value.substr(pos, c.length));
    }
    pos += c.length;
  }
  // Trimming first changes nothing: white space is among what is dropped.
  return kept;
}

std::filesystem::path memory_data_dir(const std::filesystem::path& app_data_dir) {
  const std::string suffix = data_suffix();
  if (suffix.empty()) return app_data_dir;
  return app_data_dir / ("dev-" + suffix);
}

}  // namespace ombrix_core::memory_startup
