#include "ombrix_memory/sqlite/file_uri.h"

#include "ombrix_memory/hex.h"

namespace ombrix_memory::sqlite {

std::string file_uri(std::string_view path) {
  std::string uri = path.starts_with('/') ? "file://" : "file:./";
  uri.reserve(uri.size() + path.size());
  for (const char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      const auto byte = static_cast<unsigned char>(c);
      uri.push_back('%');
      uri.push_back(hex_digit(byte >> 4));
      uri.push_back(hex_digit(byte));
    } else {
      uri.push_back(c);
    }
  }
  return uri;
}

}  // namespace ombrix_memory::sqlite
