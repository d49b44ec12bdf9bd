#include "ombrix_memory/due.h"

#include <atomic>

namespace ombrix_memory::due {
namespace {

std::atomic<OffsetProvider> installed{nullptr};

}  // namespace

bool install_offset_provider(OffsetProvider provider) {
  OffsetProvider none = nullptr;
  return installed.compare_exchange_strong(none, provider);
}

int32_t local_offset_secs(int64_t unix_ms) {
  const OffsetProvider provider = installed.load();
  return provider == nullptr ? 0 : provider(unix_ms);
}

}  // namespace ombrix_memory::due
