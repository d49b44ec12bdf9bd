#include "ombrix_memory/sqlite/placeholders.h"

namespace ombrix_memory::sqlite {

std::string placeholders(size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += i == 0 ? "?" : ",?";
  return out;
}

}  // namespace ombrix_memory::sqlite
