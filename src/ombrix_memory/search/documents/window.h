#pragma once

#include <cstdint>
#include <optional>

namespace ombrix_memory::search::documents {

// The period a document search asks about, in unix milliseconds; each bound
// may be given alone. A document with a period matches when its period ends
// after `from_ms` and starts before `to_ms`; one without a period always does.
struct DocumentWindow {
  std::optional<int64_t> from_ms;
  std::optional<int64_t> to_ms;

  // Whether the period [start_ms, end_ms) meets the window.
  bool overlaps(int64_t start_ms, int64_t end_ms) const {
    return (!from_ms || end_ms > *from_ms) && (!to_ms || start_ms < *to_ms);
  }
};

}  // namespace ombrix_memory::search::documents
