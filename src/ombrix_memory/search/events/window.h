#pragma once

#include <cstdint>

namespace ombrix_memory::search::events {

// Unix milliseconds, start inclusive, end exclusive.
struct Window {
  int64_t from_ms = 0;
  int64_t to_ms = 0;
};

}  // namespace ombrix_memory::search::events
